/*
 * Tests MemoryService against a real storage fixture. It covers saving extracted memory candidates
 * (merging into an existing memory about the same agent, or inserting a new row), pruning past the
 * cap, keeping a background save apart from a foreground transaction, reads that rethrow
 * DatabaseError, decay, and dropping work after shutDown. saveCandidates returns before its write
 * lands, so each test calls waitForIdle before reading the repository; retrieve, findRelatedAgents
 * and runDecay return tasks that runTask drives to completion. A ManualClock fixes the timestamps
 * new rows receive, and LogCapture records log lines by category so the tests can check their
 * exact text and level.
 */
#include "common/TimeFormat.h"
#include "memory/MemoryService.h"
#include "storage/MemoryRepository.h"
#include "support/LogCapture.h"
#include "support/RunTask.h"
#include "support/StorageFixture.h"
#include "support/TestTime.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// Builds a candidate with only category, content and the optional subject agent set; every other
// field keeps its default.
MemoryCandidate candidate(MemoryCategory category, const QString &content,
    const std::optional<QString> &aboutAgentId = std::nullopt)
{
    MemoryCandidate c;
    c.category = category;
    c.content = content;
    c.aboutAgentId = aboutAgentId;
    return c;
}

// Builds a row for agent "A" with lastAccessed equal to createdAt, used to seed the repository
// directly without going through the service.
AgentMemory stored(const QString &id, MemoryCategory category, const QString &content, double importance,
    double confidence, const QString &createdAt, const std::optional<QString> &about = std::nullopt)
{
    AgentMemory memory;
    memory.id = id;
    memory.agentId = QStringLiteral("A");
    memory.category = category;
    memory.content = content;
    memory.importance = importance;
    memory.confidence = confidence;
    memory.createdAt = createdAt;
    memory.lastAccessed = createdAt;
    memory.aboutAgentId = about;
    return memory;
}

// Returns the first memory whose content and aboutAgentId both match, so the same text about
// different agents is told apart; nullopt when none matches.
std::optional<AgentMemory> byContent(
    const QList<AgentMemory> &memories, const QString &content, const std::optional<QString> &about)
{
    for (const AgentMemory &memory : memories) {
        if (memory.content == content && memory.aboutAgentId == about)
            return memory;
    }
    return std::nullopt;
}

} // namespace

class TestMemoryService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Seeds one preference about "user" at 0.9/0.9, then saves four candidates over two calls: one
    // that should merge into the seed, the same text about B that must not, and two unrelated
    // ones.
    void saveMergesOrInserts()
    {
        StorageFixture f;
        const Agent agent
            = f.addAgent(QStringLiteral("A"), QStringLiteral("Aoi"), QStringLiteral("2026-01-01T00:00:00Z"));
        f.addSession(QStringLiteral("S"));
        f.addMessage(QStringLiteral("M"), QStringLiteral("S"), MessageRole::User, QStringLiteral("hi"));
        MemoryRepository &repo = f.manager().memories();
        repo.insert(stored(QStringLiteral("known"), MemoryCategory::Preference,
            QStringLiteral("likes green tea daily"), 0.9, 0.9, QStringLiteral("2026-01-01T00:00:00Z"),
            QStringLiteral("user")));
        ManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(9, 30), QTimeZone::utc()));
        MemoryService service(f.manager(), clock);
        LogCapture log;

        // Only the first candidate shares the seed's subject; matching needs aboutAgentId to agree
        // as well as the text to be close, so the second becomes its own row.
        service.saveCandidates(agent,
            {candidate(MemoryCategory::Preference, QStringLiteral("likes green tea"), QStringLiteral("user")),
                candidate(MemoryCategory::Preference, QStringLiteral("likes green tea"), QStringLiteral("B")),
                candidate(MemoryCategory::Affinity, QStringLiteral("knows Rust"))},
            QStringLiteral("S"), QStringLiteral("M"));
        // A nullopt trigger is stored as no trigger and logged as "none".
        service.saveCandidates(agent, {candidate(MemoryCategory::Emotion, QStringLiteral("calm"))},
            QStringLiteral("S"), std::nullopt);
        QVERIFY(service.waitForIdle(10s));

        const QList<AgentMemory> all = repo.fetchAll(QStringLiteral("A"));
        // The seed plus three inserts; the merged candidate adds no row.
        QCOMPARE(all.size(), 4);
        const auto known = byContent(all, QStringLiteral("likes green tea daily"), QStringLiteral("user"));
        // The merge boosts the existing row, importance 0.9 to 1.0 and confidence 0.9 to 0.95, and
        // the candidate's shorter text is not stored.
        QCOMPARE(known->importance, 1.0);
        QCOMPARE(known->confidence, 0.95);
        QVERIFY(!byContent(all, QStringLiteral("likes green tea"), QStringLiteral("user")));

        const auto aboutMember = byContent(all, QStringLiteral("likes green tea"), QStringLiteral("B"));
        QVERIFY(aboutMember);
        // New rows start at confidence 0.5, while importance differs by category: 0.65 for this
        // preference, 0.7 for the affinity below.
        QCOMPARE(aboutMember->importance, 0.65);
        QCOMPARE(aboutMember->confidence, 0.5);
        // Timestamps come from the ManualClock as UTC ISO text with a Z suffix, so 9:30 becomes
        // 09:30:00Z.
        QCOMPARE(aboutMember->createdAt, QStringLiteral("2026-03-01T09:30:00Z"));
        QCOMPARE(aboutMember->lastAccessed, aboutMember->createdAt);
        QCOMPARE(aboutMember->sessionId, QStringLiteral("S"));
        QCOMPARE(aboutMember->triggerMessageId, QStringLiteral("M"));
        // 36 is the length of a hyphenated UUID string.
        QCOMPARE(aboutMember->id.size(), 36);
        QCOMPARE(byContent(all, QStringLiteral("knows Rust"), std::nullopt)->importance, 0.7);
        // The second call passed no trigger, so its row keeps triggerMessageId empty.
        QCOMPARE(byContent(all, QStringLiteral("calm"), std::nullopt)->triggerMessageId, std::nullopt);

        // The boost line comes first, then one Created line per inserted row in candidate order;
        // the merged candidate gets no Created line.
        QCOMPARE(log.messages(QStringLiteral("colloquin.MemoryExtractor")),
            QStringList({
                QStringLiteral("Boosted memory known importance to 1.000000, confidence to 0.950000"),
                QStringLiteral("Created memory for Aoi: [preference] likes green tea (trigger: M)"),
                QStringLiteral("Created memory for Aoi: [affinity] knows Rust (trigger: M)"),
                QStringLiteral("Created memory for Aoi: [emotion] calm (trigger: none)"),
            }));
        // Lines that quote what the agent learnt are debug level, off by default.
        for (const LogCapture::Entry &entry : log.entries()) {
            if (entry.message.startsWith(QStringLiteral("Created")))
                QCOMPARE(entry.type, QtDebugMsg);
            else
                QCOMPARE(entry.type, QtInfoMsg);
        }
    }

    // Content is 60 copies of a five-unit emoji sequence, 300 UTF-16 units; cutting at 50 units
    // would keep only ten emojis, but the expected text keeps 50 whole sequences, so truncation
    // counts each sequence as one character.
    void saveLogsTheFirstFiftyCharacters()
    {
        StorageFixture f;
        const Agent agent
            = f.addAgent(QStringLiteral("A"), QStringLiteral("Aoi"), QStringLiteral("2026-01-01T00:00:00Z"));
        f.addSession(QStringLiteral("S"));
        ManualClock clock;
        MemoryService service(f.manager(), clock);
        LogCapture log;
        const QString emoji = QStringLiteral("\U0001F469\u200D\U0001F4BB"); // one character, five units
        QString content;
        for (int i = 0; i < 60; ++i)
            content += emoji;
        service.saveCandidates(
            agent, {candidate(MemoryCategory::Emotion, content)}, QStringLiteral("S"), std::nullopt);
        QVERIFY(service.waitForIdle(10s));
        // content.left(250) is exactly the first 50 emojis, followed by the trigger suffix.
        QCOMPARE(log.messages(QStringLiteral("colloquin.MemoryExtractor")).value(0),
            QStringLiteral("Created memory for Aoi: [emotion] ") + content.left(50 * emoji.size())
                + QStringLiteral(" (trigger: none)"));
    }

    // Fills agent A to 80 memories, then saves one more so the total exceeds the cap of 80 by one
    // and exactly one memory must go.
    void pruneTakesFromCategoriesOverTheirCap()
    {
        StorageFixture f;
        const Agent agent
            = f.addAgent(QStringLiteral("A"), QStringLiteral("Aoi"), QStringLiteral("2026-01-01T00:00:00Z"));
        f.addSession(QStringLiteral("S"));
        MemoryRepository &repo = f.manager().memories();
        f.db().transaction([&] {
            // Least important of all, but its category is within its cap.
            repo.insert(stored(QStringLiteral("emotion"), MemoryCategory::Emotion, QStringLiteral("e"), 0.01,
                0.5, QStringLiteral("2025-01-01T00:00:00Z")));
            // i runs 1 to 78, giving 78 relationship rows; i % 60 makes seconds repeat (r1 and r61
            // are both at :01), and every one is later than the "oldest" row below.
            for (int i = 1; i < 79; ++i)
                repo.insert(stored(QStringLiteral("r%1").arg(i), MemoryCategory::Relationship,
                    QStringLiteral("r%1").arg(i), 0.5, 0.5,
                    QStringLiteral("2025-02-01T00:00:%1Z").arg(i % 60, 2, 10, QLatin1Char('0'))));
            // The oldest of the least important over-cap memories, inserted last.
            repo.insert(stored(QStringLiteral("oldest"), MemoryCategory::Relationship, QStringLiteral("o"),
                0.5, 0.5, QStringLiteral("2025-01-15T00:00:00Z")));
        });
        // 1 emotion + 78 relationship + 1 oldest = 80.
        QCOMPARE(repo.count(QStringLiteral("A")), 80);
        ManualClock clock;
        MemoryService service(f.manager(), clock);
        LogCapture log;

        // Personality has no rows yet; this one pushes the total to 81.
        service.saveCandidates(agent, {candidate(MemoryCategory::Personality, QStringLiteral("quiet"))},
            QStringLiteral("S"), std::nullopt);
        QVERIFY(service.waitForIdle(10s));

        // Back to 80: the removed row came from Relationship, the category over its cap, and among
        // its equal 0.5 importances the earliest createdAt, even though the emotion row has far
        // lower importance.
        QCOMPARE(repo.count(QStringLiteral("A")), 80);
        QStringList ids;
        for (const AgentMemory &memory : repo.fetchAll(QStringLiteral("A")))
            ids.append(memory.id);
        QVERIFY(!ids.contains(QStringLiteral("oldest")));
        QVERIFY(ids.contains(QStringLiteral("emotion")));
        // The logged cap is the per-agent total of 80.
        QCOMPARE(log.messages(QStringLiteral("colloquin.MemoryExtractor")).last(),
            QStringLiteral("Pruned 1 memories for Aoi (exceeded cap of 80)"));
    }

    // The GUI thread's transaction and the background save never mix: the rollback takes only
    // the GUI thread's row, and the save lands whole.
    void backgroundSaveAndForegroundTransaction()
    {
        StorageFixture f;
        const Agent agent
            = f.addAgent(QStringLiteral("A"), QStringLiteral("Aoi"), QStringLiteral("2026-01-01T00:00:00Z"));
        f.addSession(QStringLiteral("S"));
        MemoryRepository &repo = f.manager().memories();
        ManualClock clock;
        MemoryService service(f.manager(), clock);
        QList<MemoryCandidate> candidates;
        // Both %1 placeholders take i, giving 40 distinct texts, so none merge and all 40 are
        // expected as rows.
        for (int i = 0; i < 40; ++i)
            candidates.append(
                candidate(MemoryCategory::Relationship, QStringLiteral("fact%1 number%1").arg(i)));

        // Returns at once; the transaction below runs on this thread while the 40 inserts may be
        // under way on the worker.
        service.saveCandidates(agent, candidates, QStringLiteral("S"), std::nullopt);
        bool rolledBack = false;
        try {
            f.db().transaction([&] {
                repo.insert(stored(QStringLiteral("ghost"), MemoryCategory::Emotion, QStringLiteral("ghost"),
                    0.5, 0.5, QStringLiteral("2026-01-01T00:00:00Z")));
                // The sleep holds the transaction open so it overlaps the background save before
                // the throw rolls it back.
                QThread::msleep(20);
                throw std::runtime_error("undo");
            });
        } catch (const std::runtime_error &) {
            rolledBack = true;
        }
        QVERIFY(rolledBack);
        QVERIFY(service.waitForIdle(10s));

        // Exactly the 40 saved rows: the save was not undone with the ghost, and the ghost did not
        // survive through the save's commit.
        QCOMPARE(repo.count(QStringLiteral("A")), 40);
        for (const AgentMemory &memory : repo.fetchAll(QStringLiteral("A")))
            QVERIFY(memory.id != QStringLiteral("ghost"));
    }

    void readsRunOnTheWorkerAndRethrow()
    {
        StorageFixture f;
        f.addAgent(QStringLiteral("A"), QStringLiteral("Aoi"), QStringLiteral("2026-01-01T00:00:00Z"));
        const Agent b
            = f.addAgent(QStringLiteral("B"), QStringLiteral("Ben"), QStringLiteral("2026-01-02T00:00:00Z"));
        // Rows are stamped with the current real time, the same instant the clock reports.
        ManualClock clock(QDateTime::currentDateTimeUtc());
        const QString now = TimeFormat::toIso(clock.now());
        MemoryRepository &repo = f.manager().memories();
        repo.insert(stored(
            QStringLiteral("m1"), MemoryCategory::Affinity, QStringLiteral("rust expert"), 0.9, 0.9, now));
        AgentMemory ofB = stored(
            QStringLiteral("b1"), MemoryCategory::Affinity, QStringLiteral("rust expert"), 0.9, 0.9, now);
        ofB.agentId = b.id;
        repo.insert(ofB);
        MemoryService service(f.manager(), clock);

        // Only A's own memory comes back; B's row with the same text is excluded by agent.
        const QList<AgentMemory> got
            = runTask(service.retrieve(QStringLiteral("A"), QStringLiteral("rust"), 10));
        QCOMPARE(got.size(), 1);
        QCOMPARE(got.first().id, QStringLiteral("m1"));
        // A is passed in and not returned although it has a matching memory; the trailing question
        // mark does not stop "rust?" matching, and the reason is the matching memory's content.
        const QList<RelatedAgent> related
            = runTask(service.findRelatedAgents({QStringLiteral("A")}, QStringLiteral("rust?"), 3));
        QCOMPARE(related.size(), 1);
        QCOMPARE(related.first().agentId, QStringLiteral("B"));
        QCOMPARE(related.first().reason, QStringLiteral("rust expert"));

        // Dropping the table makes every later query fail on the worker.
        f.db().execute(QStringLiteral("DROP TABLE agent_memories"));
        QVERIFY_THROWS_EXCEPTION(
            DatabaseError, runTask(service.retrieve(QStringLiteral("A"), QStringLiteral("rust"), 10)));
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
            runTask(service.findRelatedAgents({QStringLiteral("A")}, QStringLiteral("rust"), 3)));
        // Never fails; logs instead.
        LogCapture log;
        // runDecay swallows the failure and writes exactly one line under the decay category.
        runTask(service.runDecay());
        QCOMPARE(log.messages(QStringLiteral("colloquin.MemoryDecayService")).size(), 1);
    }

    void decayThroughTheService()
    {
        StorageFixture f;
        f.addAgent(QStringLiteral("A"), QStringLiteral("Aoi"), QStringLiteral("2026-01-01T00:00:00Z"));
        MemoryRepository &repo = f.manager().memories();
        repo.insert(stored(QStringLiteral("old"), MemoryCategory::Preference, QStringLiteral("x"), 0.65, 0.5,
            TimeFormat::toIso(QDateTime::currentDateTimeUtc().addDays(-31))));
        ManualClock clock;
        MemoryService service(f.manager(), clock);
        runTask(service.runDecay());
        // At 31 days old, importance falls from 0.65 to 0.585, i.e. 0.65 × 0.9.
        QCOMPARE(repo.fetchAll(QStringLiteral("A")).first().importance, 0.585);
    }

    void workAfterShutDownIsDropped()
    {
        StorageFixture f;
        const Agent agent
            = f.addAgent(QStringLiteral("A"), QStringLiteral("Aoi"), QStringLiteral("2026-01-01T00:00:00Z"));
        f.addSession(QStringLiteral("S"));
        ManualClock clock;
        MemoryService service(f.manager(), clock);
        // Holding the database keeps the first save from finishing, so the second is still
        // queued when the service shuts down.
        f.db().transaction([&] {
            service.saveCandidates(agent, {candidate(MemoryCategory::Emotion, QStringLiteral("first"))},
                QStringLiteral("S"), std::nullopt);
            service.saveCandidates(agent, {candidate(MemoryCategory::Emotion, QStringLiteral("queued"))},
                QStringLiteral("S"), std::nullopt);
            service.shutDown();
        });
        // Saves after shutDown are dropped, yet waitForIdle still returns true.
        service.saveCandidates(agent, {candidate(MemoryCategory::Emotion, QStringLiteral("calm"))},
            QStringLiteral("S"), std::nullopt);
        QVERIFY(service.waitForIdle(10s));
        // The first save may or may not have started before the shut-down; nothing after it ran.
        for (const AgentMemory &memory : f.manager().memories().fetchAll(QStringLiteral("A")))
            QCOMPARE(memory.content, QStringLiteral("first"));
        // The dropped save left nothing for retrieve to find.
        QVERIFY(runTask(service.retrieve(QStringLiteral("A"), QStringLiteral("calm"), 10)).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMemoryService)
#include "tst_MemoryService.moc"

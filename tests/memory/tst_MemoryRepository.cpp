/*
 * Tests MemoryRepository against a database built by StorageFixture. It covers inserting memories
 * and reading them back in stored order, decoding malformed rows, the confidence clamp, and the
 * word-overlap similarity used to find near-duplicates. It also covers the age-based idle and
 * decay queries, and what happens to memories when the rows they reference are deleted. Most tests
 * first add agents, sessions and messages through the fixture, because memories point at them,
 * then work through the repository from manager().memories(). makeMemory supplies a complete
 * memory with fixed defaults, which each test overrides where it matters.
 */
#include "model/AgentMemory.h"
#include "storage/MemoryRepository.h"
#include "support/StorageFixture.h"

#include <QDateTime>
#include <QTest>

namespace {

// A timestamp `days` days before SQLite's current time, in the ISO form extraction writes.
QString daysAgo(double days)
{
    // A day is 86400 seconds, and fractional days are cut to whole seconds. The 'T' and trailing
    // 'Z' give the ISO form, which other tests tell apart from the space-separated form SQLite
    // writes when a row is touched.
    return QDateTime::currentDateTimeUtc()
               .addSecs(qint64(-days * 86400))
               .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
        + QLatin1Char('Z');
}

AgentMemory makeMemory(const QString &id, const QString &agentId, MemoryCategory category,
    const QString &content, const std::optional<QString> &about = std::nullopt)
{
    // The defaults, importance 0.7 and confidence 0.5, sit inside the stored ranges. Creation and
    // last access share one fixed timestamp, and the subject stays absent unless one is given.
    AgentMemory memory;
    memory.id = id;
    memory.agentId = agentId;
    memory.category = category;
    memory.content = content;
    memory.importance = 0.7;
    memory.confidence = 0.5;
    memory.createdAt = QStringLiteral("2026-01-01T00:00:00Z");
    memory.lastAccessed = memory.createdAt;
    memory.aboutAgentId = about;
    return memory;
}

} // namespace

class TestMemoryRepository : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void categoryRawValues()
    {
        // allCases lists the five categories in a fixed order. fromRawValue accepts only the exact
        // lower-case raw value and returns no value for a capitalised or empty string.
        QStringList raw;
        for (const MemoryCategory category : MemoryCategory::allCases())
            raw.append(category.rawValue());
        QCOMPARE(raw,
            QStringList({QStringLiteral("personality"), QStringLiteral("emotion"),
                QStringLiteral("relationship"), QStringLiteral("preference"), QStringLiteral("affinity")}));
        QCOMPARE(MemoryCategory::fromRawValue(QStringLiteral("affinity")),
            MemoryCategory(MemoryCategory::Affinity));
        QVERIFY(!MemoryCategory::fromRawValue(QStringLiteral("Affinity")));
        QVERIFY(!MemoryCategory::fromRawValue(QString()));
    }

    void insertRoundTripAndOrder()
    {
        // The session and message exist so that full's session and trigger references point at
        // real rows.
        StorageFixture f;
        f.addAgent(QStringLiteral("A"), QStringLiteral("Aoi"), QStringLiteral("2026-01-01T00:00:00Z"));
        f.addSession(QStringLiteral("S"));
        f.addMessage(QStringLiteral("M"), QStringLiteral("S"), MessageRole::User, QStringLiteral("hi"));
        MemoryRepository &repo = f.manager().memories();

        AgentMemory full = makeMemory(QStringLiteral("1"), QStringLiteral("A"), MemoryCategory::Emotion,
            QStringLiteral("likes tea"), QStringLiteral("user"));
        full.sessionId = QStringLiteral("S");
        full.triggerMessageId = QStringLiteral("M");
        full.importance = 0.5;
        AgentMemory newer = makeMemory(
            QStringLiteral("2"), QStringLiteral("A"), MemoryCategory::Affinity, QStringLiteral("swift"));
        newer.importance = 0.5;
        newer.lastAccessed = QStringLiteral("2026-02-01T00:00:00Z");
        AgentMemory top = makeMemory(
            QStringLiteral("3"), QStringLiteral("A"), MemoryCategory::Personality, QStringLiteral("calm"));
        top.importance = 0.9;
        repo.insert(full);
        repo.insert(newer);
        repo.insert(top);

        // fetchAll orders by importance first, so top (0.9) leads; newer and full both hold 0.5
        // and are split by access time.
        const QList<AgentMemory> all = repo.fetchAll(QStringLiteral("A"));
        QCOMPARE(all.size(), 3);
        QCOMPARE(all.at(0).id, QStringLiteral("3"));
        QCOMPARE(all.at(1).id, QStringLiteral("2")); // equal importance: latest access first
        // Comparing the whole struct checks that every field survives the round trip, including
        // subject, session and trigger.
        QCOMPARE(all.at(2), full);
        // fetchTop uses the same order with a limit. count for an agent with no rows gives 0, not
        // an error.
        QCOMPARE(repo.fetchTop(QStringLiteral("A"), 2).size(), 2);
        QCOMPARE(repo.count(QStringLiteral("A")), 3);
        QCOMPARE(repo.count(QStringLiteral("nobody")), 0);

        // remove deletes one memory by its id; deleteAll deletes every memory of one agent.
        repo.remove(QStringLiteral("3"));
        QCOMPARE(repo.count(QStringLiteral("A")), 2);
        repo.deleteAll(QStringLiteral("A"));
        QCOMPARE(repo.count(QStringLiteral("A")), 0);
    }

    // Hand-written rows: the table's CHECK keeps bad categories out, so decode straight from
    // rows as a damaged or older database could hold them.
    void decodeFallbacks()
    {
        // Expected decoding: an integer id gives an empty string, and the unknown category 'hobby'
        // falls back to Preference. A NULL importance and a confidence stored as text both fall
        // back to 0.5. An integer session id reads as absent, and missing columns give empty
        // content and no subject.
        SQLiteRow row;
        row.insert(QStringLiteral("id"), SQLiteValue::integer(7));
        row.insert(QStringLiteral("agent_id"), SQLiteValue::text(QStringLiteral("A")));
        row.insert(QStringLiteral("category"), SQLiteValue::text(QStringLiteral("hobby")));
        row.insert(QStringLiteral("importance"), SQLiteValue::null());
        row.insert(QStringLiteral("confidence"), SQLiteValue::text(QStringLiteral("0.9")));
        row.insert(QStringLiteral("session_id"), SQLiteValue::integer(1));
        const AgentMemory memory = MemoryRepository::memory(row);
        QCOMPARE(memory.id, QString());
        QCOMPARE(memory.agentId, QStringLiteral("A"));
        QCOMPARE(memory.category, MemoryCategory(MemoryCategory::Preference));
        QCOMPARE(memory.importance, 0.5);
        QCOMPARE(memory.confidence, 0.5);
        QVERIFY(!memory.sessionId);
        QVERIFY(!memory.aboutAgentId);
        QCOMPARE(memory.content, QString());

        // A NULL importance from the database itself.
        StorageFixture f;
        f.addAgent(QStringLiteral("A"), QStringLiteral("Aoi"), QStringLiteral("2026-01-01T00:00:00Z"));
        // The raw INSERT goes around insert, so last_accessed is left to the table default.
        f.db().execute(
            QStringLiteral("INSERT INTO agent_memories (id, agent_id, category, content, importance) "
                           "VALUES ('x', 'A', 'emotion', 'c', NULL)"));
        const QList<AgentMemory> stored = f.manager().memories().fetchAll(QStringLiteral("A"));
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().importance, 0.5);
        QCOMPARE(stored.first().category, MemoryCategory(MemoryCategory::Emotion));
        QVERIFY(!stored.first().lastAccessed.isEmpty()); // the column default
    }

    void confidenceClamp_data()
    {
        // Stored confidence is clamped to the range 0.05 to 0.95, with both ends included.
        QTest::addColumn<double>("given");
        QTest::addColumn<double>("stored");
        QTest::newRow("above the ceiling") << 1.2 << 0.95;
        QTest::newRow("at the ceiling") << 0.95 << 0.95;
        QTest::newRow("inside") << 0.42 << 0.42;
        QTest::newRow("at the floor") << 0.05 << 0.05;
        QTest::newRow("below the floor") << 0.01 << 0.05;
        QTest::newRow("negative") << -3.0 << 0.05;
    }
    void confidenceClamp()
    {
        QFETCH(double, given);
        QFETCH(double, stored);
        StorageFixture f;
        f.addAgent(QStringLiteral("A"), QStringLiteral("Aoi"), QStringLiteral("2026-01-01T00:00:00Z"));
        MemoryRepository &repo = f.manager().memories();
        repo.insert(makeMemory(
            QStringLiteral("1"), QStringLiteral("A"), MemoryCategory::Emotion, QStringLiteral("c")));
        // updateConfidence takes the memory id and the new value, and fetchAll reads back the
        // clamped result.
        repo.updateConfidence(QStringLiteral("1"), given);
        const AgentMemory memory = repo.fetchAll(QStringLiteral("A")).first();
        QCOMPARE(memory.confidence, stored);
        // The update also refreshes the access time, in SQLite's own form.
        QVERIFY(!memory.lastAccessed.contains(QLatin1Char('T')));
    }

    void contentSimilarity_data()
    {
        // Similarity is the Jaccard ratio of the two word sets, shared words over all distinct
        // words, taken after lower-casing and splitting at whitespace. 'likes green tea daily'
        // against 'likes green tea' shares 3 of 4 words, which gives 0.75.
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<double>("similarity");
        QTest::newRow("three of four words") << "likes green tea daily"
                                             << "likes green tea" << 0.75;
        QTest::newRow("case folded") << "Likes TEA"
                                     << "likes tea" << 1.0;
        // 'tea.' and 'tea' are different words, so only 'likes' is shared out of three distinct
        // words: 1/3.
        QTest::newRow("punctuation stays in the word") << "likes tea."
                                                       << "likes tea" << 1.0 / 3.0;
        // Words of one character are dropped, which leaves two empty sets; they yield 0 instead of
        // dividing by zero, as the both-empty row does.
        QTest::newRow("one-character words ignored") << "a b c"
                                                     << "a b c" << 0.0;
        // Line breaks and the ideographic space U+3000 separate words just as ordinary spaces do.
        QTest::newRow("new lines and ideographic space split") << "likes\ntea\u3000time"
                                                               << "likes tea time" << 1.0;
        // With no spaces each string is a single word, and the two words differ, so nothing is
        // shared.
        QTest::newRow("unspaced script is one word") << "緑茶が好き"
                                                     << "緑茶が好きです" << 0.0;
        QTest::newRow("both empty") << ""
                                    << "" << 0.0;
    }
    void contentSimilarity()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(double, similarity);
        // contentSimilarity is static, so it is called without a database.
        QCOMPARE(MemoryRepository::contentSimilarity(a, b), similarity);
    }

    void findSimilarKeepsSubjectsApart()
    {
        // findSimilar looks only at memories of the same agent and category whose subject equals
        // the one given. No subject matches only the general memory, 'user' and 'B' match their
        // own, and 'C' matches nothing. The best match must still reach the threshold, here 0.5.
        StorageFixture f;
        f.addAgent(QStringLiteral("A"), QStringLiteral("Aoi"), QStringLiteral("2026-01-01T00:00:00Z"));
        MemoryRepository &repo = f.manager().memories();
        const QString content = QStringLiteral("likes green tea daily");
        repo.insert(
            makeMemory(QStringLiteral("general"), QStringLiteral("A"), MemoryCategory::Preference, content));
        repo.insert(makeMemory(QStringLiteral("user"), QStringLiteral("A"), MemoryCategory::Preference,
            content, QStringLiteral("user")));
        repo.insert(makeMemory(QStringLiteral("member"), QStringLiteral("A"), MemoryCategory::Preference,
            content, QStringLiteral("B")));
        repo.insert(makeMemory(QStringLiteral("half"), QStringLiteral("A"), MemoryCategory::Emotion,
            QStringLiteral("likes green coffee beans")));

        const auto id = [&](MemoryCategory category, std::optional<QString> about, const QString &text) {
            const auto found = repo.findSimilar(QStringLiteral("A"), category, about, text, 0.5);
            return found ? found->id : QString();
        };
        // 'likes green tea' shares 3 of the 4 words of the stored content, giving 0.75, which is
        // above the threshold.
        const QString three = QStringLiteral("likes green tea");
        QCOMPARE(id(MemoryCategory::Preference, std::nullopt, three), QStringLiteral("general"));
        QCOMPARE(id(MemoryCategory::Preference, QStringLiteral("user"), three), QStringLiteral("user"));
        QCOMPARE(id(MemoryCategory::Preference, QStringLiteral("B"), three), QStringLiteral("member"));
        QCOMPARE(id(MemoryCategory::Preference, QStringLiteral("C"), three), QString());
        // 'walks dogs' shares nothing, and there is no Affinity memory, so both calls give no
        // match.
        QCOMPARE(id(MemoryCategory::Preference, std::nullopt, QStringLiteral("walks dogs")), QString());
        QCOMPARE(id(MemoryCategory::Affinity, std::nullopt, three), QString());
        // Exactly 0.5 (two shared of a union of four) is a match.
        QCOMPARE(
            id(MemoryCategory::Emotion, std::nullopt, QStringLiteral("likes green")), QStringLiteral("half"));
        // A similarity of 0 never matches, even with a threshold of 0.
        QVERIFY(!repo.findSimilar(QStringLiteral("A"), MemoryCategory::Emotion, std::nullopt,
            QStringLiteral("nothing shared"), 0.0));
    }

    void findSimilarPrefersTheBestThenTheFirst()
    {
        // All three are Emotion memories of A with equal importance and access time, so only their
        // similarity and their order tell them apart.
        StorageFixture f;
        f.addAgent(QStringLiteral("A"), QStringLiteral("Aoi"), QStringLiteral("2026-01-01T00:00:00Z"));
        MemoryRepository &repo = f.manager().memories();
        repo.insert(makeMemory(QStringLiteral("first"), QStringLiteral("A"), MemoryCategory::Emotion,
            QStringLiteral("likes tea cakes")));
        repo.insert(makeMemory(QStringLiteral("twin"), QStringLiteral("A"), MemoryCategory::Emotion,
            QStringLiteral("likes tea scones")));
        repo.insert(makeMemory(QStringLiteral("best"), QStringLiteral("A"), MemoryCategory::Emotion,
            QStringLiteral("likes tea")));
        // 'likes tea' equals best exactly (1.0), while first and twin reach only 2/3.
        QCOMPARE(repo.findSimilar(QStringLiteral("A"), MemoryCategory::Emotion, std::nullopt,
                         QStringLiteral("likes tea"), 0.5)
                     ->id,
            QStringLiteral("best"));
        // Against four words, first and twin both score 3/4 and best scores 2/4; on that tie the
        // memory inserted first, 'first', is returned.
        QCOMPARE(repo.findSimilar(QStringLiteral("A"), MemoryCategory::Emotion, std::nullopt,
                         QStringLiteral("likes tea cakes scones"), 0.5)
                     ->id,
            QStringLiteral("first"));
    }

    void idleAndDecayedFollowSQLiteClock()
    {
        // Ages are measured against SQLite's current time, and each sits at least a day away from
        // the 30-day and 90-day limits.
        StorageFixture f;
        f.addAgent(QStringLiteral("A"), QStringLiteral("Aoi"), QStringLiteral("2026-01-01T00:00:00Z"));
        f.addAgent(QStringLiteral("B"), QStringLiteral("Ben"), QStringLiteral("2026-01-02T00:00:00Z"));
        MemoryRepository &repo = f.manager().memories();
        // add stores a memory whose content is its id, with the given importance and a last access
        // the given number of days ago.
        const auto add = [&](const QString &id, const QString &agent, double importance, double ageDays) {
            AgentMemory memory = makeMemory(id, agent, MemoryCategory::Emotion, id);
            memory.importance = importance;
            memory.lastAccessed = daysAgo(ageDays);
            repo.insert(memory);
        };
        add(QStringLiteral("fresh"), QStringLiteral("A"), 0.01, 29);
        add(QStringLiteral("idle"), QStringLiteral("A"), 0.6, 31);
        add(QStringLiteral("faint-idle"), QStringLiteral("A"), 0.04, 40);
        add(QStringLiteral("faint-old"), QStringLiteral("A"), 0.05, 91);
        add(QStringLiteral("strong-old"), QStringLiteral("A"), 0.06, 91);
        add(QStringLiteral("other-agent"), QStringLiteral("B"), 0.01, 120);

        // fetchIdle returns the agent's memories last accessed more than 30 days ago, whatever
        // their importance; 'fresh' at 29 days and B's memory are left out.
        QStringList idle;
        for (const AgentMemory &memory : repo.fetchIdle(QStringLiteral("A"), 30))
            idle.append(memory.id);
        idle.sort();
        QCOMPARE(idle,
            QStringList({QStringLiteral("faint-idle"), QStringLiteral("faint-old"), QStringLiteral("idle"),
                QStringLiteral("strong-old")}));

        // deleteDecayed removes memories that are both older than 90 days and at or below
        // importance 0.05. Only faint-old (0.05, 91 days) qualifies: strong-old has 0.06,
        // faint-idle is only 40 days old, and B's memory belongs to another agent.
        QCOMPARE(repo.deleteDecayed(QStringLiteral("A"), 0.05, 90), 1);
        QCOMPARE(repo.count(QStringLiteral("A")), 4);
        QCOMPARE(repo.count(QStringLiteral("B")), 1);

        // Touching makes a memory fresh in SQLite's own time form.
        repo.touch(QStringLiteral("idle"));
        // The four idle memories minus faint-old leave three, and touching idle leaves two.
        QCOMPARE(repo.fetchIdle(QStringLiteral("A"), 30).size(), 2);
        // Raising the importance also refreshes the access time, so strong-old stops being idle
        // and only faint-idle remains.
        repo.updateImportance(QStringLiteral("strong-old"), 0.3);
        QCOMPARE(repo.fetchIdle(QStringLiteral("A"), 30).size(), 1);
    }

    void referencesOnDelete()
    {
        // keep points at session S1 but at message M2 of S2, so each deletion below changes only
        // one of its two references.
        StorageFixture f;
        f.addAgent(QStringLiteral("A"), QStringLiteral("Aoi"), QStringLiteral("2026-01-01T00:00:00Z"));
        f.addAgent(QStringLiteral("B"), QStringLiteral("Ben"), QStringLiteral("2026-01-02T00:00:00Z"));
        f.addSession(QStringLiteral("S1"));
        f.addSession(QStringLiteral("S2"));
        f.addMessage(QStringLiteral("M1"), QStringLiteral("S1"), MessageRole::User, QStringLiteral("hi"));
        f.addMessage(QStringLiteral("M2"), QStringLiteral("S2"), MessageRole::User, QStringLiteral("hi"));
        MemoryRepository &repo = f.manager().memories();
        AgentMemory keep = makeMemory(QStringLiteral("keep"), QStringLiteral("A"), MemoryCategory::Emotion,
            QStringLiteral("c"), QStringLiteral("B"));
        keep.sessionId = QStringLiteral("S1");
        keep.triggerMessageId = QStringLiteral("M2");
        repo.insert(keep);
        repo.insert(makeMemory(
            QStringLiteral("gone"), QStringLiteral("B"), MemoryCategory::Emotion, QStringLiteral("c")));

        // Deleting the message clears the trigger reference and leaves the session reference in
        // place.
        f.db().execute(QStringLiteral("DELETE FROM messages WHERE id = 'M2'"));
        QCOMPARE(repo.fetchAll(QStringLiteral("A")).first().triggerMessageId, std::nullopt);
        QCOMPARE(repo.fetchAll(QStringLiteral("A")).first().sessionId, QStringLiteral("S1"));
        // Removing the session through its own repository clears the session id in the same way.
        f.manager().sessions().remove(QStringLiteral("S1"));
        QCOMPARE(repo.fetchAll(QStringLiteral("A")).first().sessionId, std::nullopt);

        // Removing agent B also removes B's own memories.
        f.manager().agents().remove(QStringLiteral("B"));
        QCOMPARE(repo.count(QStringLiteral("B")), 0);
        // The subject is not a reference: a memory about a deleted agent stays.
        QCOMPARE(repo.fetchAll(QStringLiteral("A")).first().aboutAgentId, QStringLiteral("B"));
    }
};

QTEST_GUILESS_MAIN(TestMemoryRepository)
#include "tst_MemoryRepository.moc"

/*
 * Tests MemoryDecayService's static helpers: negation detection, confidence changes per event, the
 * event names and table sizes, and runDecay over a temporary database. The decay tests seed
 * memories with chosen category, importance, confidence and idle age through insert, run a pass,
 * and read them back with find. LogCapture records what the service logs, so each test also checks
 * which lines a pass writes, including that a pass with nothing to do writes none.
 */
#include "memory/MemoryDecayService.h"
#include "storage/AgentRepository.h"
#include "storage/MemoryRepository.h"
#include "support/LogCapture.h"
#include "support/StorageFixture.h"

#include <QTest>

namespace {

QString daysAgo(double days)
{
    // Subtracts whole seconds (1.5 days gives 129,600) from the current UTC time and writes ISO
    // text with a trailing Z and no fraction.
    return QDateTime::currentDateTimeUtc()
               .addSecs(qint64(-days * 86400))
               .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
        + QLatin1Char('Z');
}

// Stores a memory for agent "A" whose content is its id; created and last-accessed times are both
// idleDays ago, so the memory has been idle that long.
void insert(MemoryRepository &repo, const QString &id, MemoryCategory category, double importance,
    double confidence, double idleDays)
{
    AgentMemory memory;
    memory.id = id;
    memory.agentId = QStringLiteral("A");
    memory.category = category;
    memory.content = id;
    memory.importance = importance;
    memory.confidence = confidence;
    memory.createdAt = daysAgo(idleDays);
    memory.lastAccessed = memory.createdAt;
    repo.insert(memory);
}

// Scans all of agent A's memories; nullopt means the memory is gone, as after deletion.
std::optional<AgentMemory> find(MemoryRepository &repo, const QString &id)
{
    for (const AgentMemory &memory : repo.fetchAll(QStringLiteral("A"))) {
        if (memory.id == id)
            return memory;
    }
    return std::nullopt;
}

} // namespace

class TestMemoryDecayService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void hasNegation_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("negated");
        // Matching ignores case and also finds phrases inside longer words ("incorrectly"), but
        // the apostrophe phrase matches only the ASCII apostrophe.
        QTest::newRow("Japanese phrase") << "いや、それは違うと思う" << true;
        QTest::newRow("correction request") << "ここを修正してください" << true;
        QTest::newRow("English in capitals") << "That is WRONG." << true;
        QTest::newRow("inside a longer word") << "incorrectly" << true;
        QTest::newRow("apostrophe phrase") << "That's not it" << true;
        QTest::newRow("not true, any case") << "Not True at all" << true;
        QTest::newRow("agreement") << "その通りです。Right!" << false;
        QTest::newRow("typographic apostrophe is another text") << "That\u2019s not it" << false;
        QTest::newRow("empty") << "" << false;
    }
    void hasNegation()
    {
        QFETCH(QString, text);
        QFETCH(bool, negated);
        QCOMPARE(MemoryDecayService::hasNegation(text), negated);
    }

    void applyConfidenceEvent_data()
    {
        // Events go into the table as int and are cast back to ConfidenceEvent::Value in the test.
        QTest::addColumn<int>("event");
        QTest::addColumn<double>("before");
        QTest::addColumn<double>("after");
        // Reobserved adds 0.08 (0.5 → 0.58) and contradicted takes 0.15 (0.8 → 0.65), and results
        // stay within 0.05 to 0.95: 0.12 − 0.15 would give −0.03 but ends at 0.05, and a
        // reobserved 1.5 ends at 0.95.
        QTest::newRow("reobserved") << int(ConfidenceEvent::Reobserved) << 0.5 << 0.58;
        QTest::newRow("accepted use capped") << int(ConfidenceEvent::AcceptedUse) << 0.94 << 0.95;
        QTest::newRow("accepted use at the cap") << int(ConfidenceEvent::AcceptedUse) << 0.95 << 0.95;
        QTest::newRow("contradicted to the floor") << int(ConfidenceEvent::Contradicted) << 0.1 << 0.05;
        QTest::newRow("contradicted from 0.12") << int(ConfidenceEvent::Contradicted) << 0.12 << 0.05;
        QTest::newRow("contradicted") << int(ConfidenceEvent::Contradicted) << 0.8 << 0.65;
        QTest::newRow("reobserved from out of range") << int(ConfidenceEvent::Reobserved) << 1.5 << 0.95;
    }
    void applyConfidenceEvent()
    {
        QFETCH(int, event);
        QFETCH(double, before);
        QFETCH(double, after);
        // QCOMPARE compares doubles with qFuzzyCompare, so 0.5 + 0.08 matches 0.58 despite binary
        // rounding.
        QCOMPARE(MemoryDecayService::applyConfidenceEvent(ConfidenceEvent::Value(event), before), after);
    }

    void eventsAndTables()
    {
        QCOMPARE(ConfidenceEvent(ConfidenceEvent::Reobserved).description(), QStringLiteral("reobserved"));
        QCOMPARE(ConfidenceEvent(ConfidenceEvent::AcceptedUse).description(), QStringLiteral("acceptedUse"));
        QCOMPARE(
            ConfidenceEvent(ConfidenceEvent::Contradicted).description(), QStringLiteral("contradicted"));
        QCOMPARE(MemoryDecayService::negationPhrases().size(), 15);
        QCOMPARE(MemoryDecayService::decayRates().size(), 5);
        QCOMPARE(MemoryDecayService::decayRates().value(MemoryCategory::Personality), 0.95);
    }

    void runDecayChangesIdleMemoriesAndDeletesFadedOnes()
    {
        StorageFixture f;
        f.addAgent(QStringLiteral("A"), QStringLiteral("Aoi"), QStringLiteral("2026-01-01T00:00:00Z"));
        MemoryRepository &repo = f.manager().memories();
        // The idle ages straddle the thresholds: 29 days is left alone while 31 decays, and of the
        // two faint Emotion memories only the one idle 91 days is deleted, while the one idle 60
        // days just decays.
        insert(repo, QStringLiteral("pref"), MemoryCategory::Preference, 0.65, 0.5, 31);
        insert(repo, QStringLiteral("floor"), MemoryCategory::Personality, 0.5, 0.05, 45);
        insert(repo, QStringLiteral("fresh"), MemoryCategory::Emotion, 0.5, 0.5, 29);
        insert(repo, QStringLiteral("faded"), MemoryCategory::Emotion, 0.05, 0.5, 91);
        insert(repo, QStringLiteral("faint-recent"), MemoryCategory::Emotion, 0.05, 0.5, 60);
        LogCapture log;

        MemoryDecayService::runDecay(f.manager().agents(), repo);

        const auto pref = find(repo, QStringLiteral("pref"));
        // Preference importance falls by a factor of 0.9 (0.65 × 0.9 = 0.585) and its confidence
        // falls from 0.5 to 0.485.
        QCOMPARE(pref->importance, 0.585);
        QCOMPARE(pref->confidence, 0.485);
        // Personality uses its 0.95 rate (0.5 × 0.95 = 0.475), while a confidence already at the
        // 0.05 floor stays there.
        QCOMPARE(find(repo, QStringLiteral("floor"))->confidence, 0.05);
        QCOMPARE(find(repo, QStringLiteral("floor"))->importance, 0.475);
        QCOMPARE(find(repo, QStringLiteral("fresh"))->importance, 0.5);
        QVERIFY(!find(repo, QStringLiteral("faded")));
        // Idle but not for 90 days: decayed, kept.
        QCOMPARE(find(repo, QStringLiteral("faint-recent"))->importance, 0.05 * 0.93);

        const QStringList lines = log.messages(QStringLiteral("colloquin.MemoryDecayService"));
        // One line each for pref, floor and faint-recent, then the summary with three decayed and
        // one deleted; values print with six decimals.
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines.contains(QStringLiteral(
            "Decayed memory pref: importance 0.650000 -> 0.585000, confidence 0.500000 -> 0.485000")));
        QCOMPARE(lines.last(), QStringLiteral("Memory decay: decayed 3, deleted 1"));

        // The decayed memories were refreshed: a second pass has nothing to do and says nothing.
        log.clear();
        MemoryDecayService::runDecay(f.manager().agents(), repo);
        QVERIFY(log.entries().isEmpty());
    }

    void runDecayWithNothingToDoLogsNothing()
    {
        StorageFixture f;
        LogCapture log;
        // With no agents there is nothing to scan; then a memory idle one day, though faint, is
        // neither decayed nor deleted, so no summary line is written.
        MemoryDecayService::runDecay(f.manager().agents(), f.manager().memories()); // no agents
        f.addAgent(QStringLiteral("A"), QStringLiteral("Aoi"), QStringLiteral("2026-01-01T00:00:00Z"));
        insert(f.manager().memories(), QStringLiteral("fresh"), MemoryCategory::Emotion, 0.01, 0.5, 1);
        MemoryDecayService::runDecay(f.manager().agents(), f.manager().memories());
        QVERIFY(log.entries().isEmpty());
    }

    void runDecayLogsWhenAgentsCannotBeRead()
    {
        // An in-memory database with no tables, so reading agents fails.
        auto db = std::make_shared<SQLiteDatabase>(QStringLiteral(":memory:")); // no tables
        LogCapture log;
        MemoryRepository memories(db);
        MemoryDecayService::runDecay(AgentRepository(db), memories);
        const QList<LogCapture::Entry> entries = log.entries();
        // The failure gives exactly one critical message, with the fixed prefix and text that
        // mentions agents.
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().type, QtCriticalMsg);
        QVERIFY2(entries.first().message.startsWith(QStringLiteral("Memory decay failed: ")),
            qPrintable(entries.first().message));
        QVERIFY(entries.first().message.contains(QStringLiteral("agents")));
    }
};

// Runs the tests under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestMemoryDecayService)
#include "tst_MemoryDecayService.moc"

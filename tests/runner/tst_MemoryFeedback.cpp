/*
 * Checks how MemoryFeedback changes a stored memory's confidence after the agent's replies, and
 * how it maps a candidate's free-text subject to an agent id. The two helpers work on agent A1 in
 * a fresh StorageFixture: stored() writes one memory, and confidenceOf() reads it back after the
 * update. The data rows expect a +0.03 step when a reply shares enough keywords, capped at 0.95.
 * They expect a −0.15 step when any reply negates, floored at 0.05, and no change otherwise.
 */
#include "common/TimeFormat.h"
#include "runner/MemoryFeedback.h"
#include "storage/MemoryRepository.h"
#include "support/StorageFixture.h"

#include <QTest>

namespace {

// Stamps both timestamps with one time so a new memory has never been accessed after it was made,
// and returns the copy that updateMemoryConfidences then receives.
AgentMemory stored(StorageFixture &storage, const QString &id, const QString &content, double confidence)
{
    AgentMemory memory;
    memory.id = id;
    memory.agentId = QStringLiteral("A1");
    memory.content = content;
    memory.confidence = confidence;
    memory.createdAt = TimeFormat::nowIso();
    memory.lastAccessed = memory.createdAt;
    storage.manager().memories().insert(memory);
    return memory;
}

// Scans every memory of A1 rather than fetching by id.
double confidenceOf(StorageFixture &storage, const QString &id)
{
    for (const AgentMemory &memory : storage.manager().memories().fetchAll(QStringLiteral("A1"))) {
        if (memory.id == id)
            return memory.confidence;
    }
    // -1 lies outside the 0.05–0.95 range the rows expect, so a memory that vanished fails the
    // comparison instead of passing silently.
    return -1;
}

} // namespace

class TestMemoryFeedback : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void confidenceFollowsTheReply_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<double>("before");
        QTest::addColumn<QStringList>("replies");
        QTest::addColumn<double>("after");

        // 0.5 + 0.03 = 0.53, because "likes it" in the second reply shares "likes" with the
        // content.
        QTest::newRow("used: +0.03") << "likes green tea" << 0.5
                                     << QStringList {"Green tea it is", "likes it"} << 0.53;
        QTest::newRow("used at 0.94 caps at 0.95")
            << "likes green tea" << 0.94 << QStringList {"likes green tea"} << 0.95;
        QTest::newRow("used at 0.95 stays")
            << "likes green tea" << 0.95 << QStringList {"likes green tea"} << 0.95;
        QTest::newRow("negation in any reply: -0.15")
            << "likes green tea" << 0.5 << QStringList {"likes green tea", "That's WRONG"} << 0.35;
        // 0.12 − 0.15 would be −0.03, so the expected value is the 0.05 floor; the negation here
        // is a non-English word.
        QTest::newRow("negation floors at 0.05")
            << "likes green tea" << 0.12 << QStringList {"違う green tea"} << 0.05;
        QTest::newRow("no shared word: unchanged")
            << "likes green tea" << 0.5 << QStringList {"coffee please"} << 0.5;
        // Every word is one letter long, so the rows expect no keywords to compare and no change
        // even with identical text.
        QTest::newRow("one-letter words only: unchanged") << "a b c" << 0.5 << QStringList {"a b c"} << 0.5;
        // 3 shared keywords out of a union of 20 is exactly 0.15.
        QTest::newRow("similarity exactly 0.15 passes")
            << "aa bb cc dd ee ff gg hh ii jj" << 0.5 << QStringList {"aa bb cc kk ll mm nn oo pp qq rr ss tt"}
            << 0.53;
    }
    void confidenceFollowsTheReply()
    {
        QFETCH(QString, content);
        QFETCH(double, before);
        QFETCH(QStringList, replies);
        QFETCH(double, after);
        StorageFixture storage;
        // Registers A1, the owner that stored() writes into every memory.
        storage.addAgent(QStringLiteral("A1"), QStringLiteral("Ann"), QStringLiteral("2026-01-01T00:00:00Z"));
        const AgentMemory memory = stored(storage, QStringLiteral("M1"), content, before);
        MemoryFeedback::updateMemoryConfidences(storage.manager(), {memory}, replies, true);
        // The tolerance absorbs floating-point error in sums such as 0.5 + 0.03. The failure
        // message prints the confidence actually stored.
        QVERIFY2(qAbs(confidenceOf(storage, QStringLiteral("M1")) - after) < 1e-9,
            qPrintable(QString::number(confidenceOf(storage, QStringLiteral("M1")))));
    }

    void subjects()
    {
        Agent bob;
        bob.id = QStringLiteral("B1");
        bob.name = QStringLiteral("Bob");
        QList<MemoryCandidate> candidates(4);
        candidates[0].about = QStringLiteral("User");
        candidates[1].about = QStringLiteral("ユーザー");
        candidates[2].about = QStringLiteral("Bob");
        candidates[3].about = QStringLiteral("Nobody");
        // Both "User" spellings are expected to map to the fixed id "user". A name that matches an
        // agent maps to that agent's id, and an unknown name leaves the optional empty.
        MemoryFeedback::resolveMemorySubjects(candidates, {bob});
        QCOMPARE(candidates[0].aboutAgentId, std::optional<QString>(QStringLiteral("user")));
        QCOMPARE(candidates[1].aboutAgentId, std::optional<QString>(QStringLiteral("user")));
        QCOMPARE(candidates[2].aboutAgentId, std::optional<QString>(QStringLiteral("B1")));
        QVERIFY(!candidates[3].aboutAgentId);
    }
};

QTEST_GUILESS_MAIN(TestMemoryFeedback)
#include "tst_MemoryFeedback.moc"

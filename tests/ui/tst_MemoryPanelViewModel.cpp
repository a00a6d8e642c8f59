/*
 * Qt Test cases for MemoryPanelViewModel on its own, without widgets: grouping memories by session
 * member, ordering within a group, a per-agent read cap, deletions, and the name shown for a
 * memory's about field. Before each test, init builds fresh storage with agents Ann, Bob, Cid and
 * an outsider Xena, plus six memories. It also builds an in-memory session S1 whose member order
 * is Bob, Ann, Cid. Each test constructs the model on the fixture's manager and calls setSession
 * before reading it, and cleanup drops the storage afterwards.
 */
#include "storage/SQLiteDatabase.h"
#include "support/StorageFixture.h"
#include "ui/panels/MemoryPanelViewModel.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Every memory gets the Emotion category, and createdAt equals lastAccessed. Only the timestamp
// passed in tells two memories of equal importance apart.
AgentMemory memory(const QString &id, const QString &agentId, double importance,
    std::optional<QString> about = std::nullopt,
    const QString &lastAccessed = QStringLiteral("2026-01-01T00:00:00Z"))
{
    AgentMemory m;
    m.id = id;
    m.agentId = agentId;
    m.category = MemoryCategory::Emotion;
    m.content = QStringLiteral("content ") + id;
    m.importance = importance;
    m.createdAt = lastAccessed;
    m.lastAccessed = lastAccessed;
    m.aboutAgentId = std::move(about);
    return m;
}

QStringList ids(const QList<AgentMemory> &memories)
{
    QStringList result;
    for (const AgentMemory &m : memories)
        result << m.id;
    return result;
}

} // namespace

class TestMemoryPanelViewModel : public QObject
{
    Q_OBJECT

    std::unique_ptr<StorageFixture> m_storage;
    // S1 is never added to storage, so the model takes its members from this value alone.
    Session m_session;

private Q_SLOTS:
    void init()
    {
        m_storage = std::make_unique<StorageFixture>();
        const Agent ann = m_storage->addAgent(
            QStringLiteral("A"), QStringLiteral("Ann"), QStringLiteral("2026-01-01T00:00:00Z"));
        const Agent bob = m_storage->addAgent(
            QStringLiteral("B"), QStringLiteral("Bob"), QStringLiteral("2026-01-02T00:00:00Z"));
        const Agent cid = m_storage->addAgent(
            QStringLiteral("C"), QStringLiteral("Cid"), QStringLiteral("2026-01-03T00:00:00Z"));
        m_session = Session {};
        m_session.id = QStringLiteral("S1");
        m_session.userName = QStringLiteral("Yuki");
        // Ann's four memories cover importances 0.9, 0.5, 0.5 and 0.2. The two 0.5 memories differ
        // only in lastAccessed; one is about Bob, and the other is about an id that no agent has.
        m_session.agents = {bob, ann, cid}; // member order, not creation order
        MemoryRepository &repo = m_storage->manager().memories();
        repo.insert(memory(QStringLiteral("a-low"), ann.id, 0.2));
        repo.insert(memory(QStringLiteral("a-high"), ann.id, 0.9, QStringLiteral("user")));
        repo.insert(
            memory(QStringLiteral("a-mid-old"), ann.id, 0.5, bob.id, QStringLiteral("2026-01-01T00:00:00Z")));
        repo.insert(memory(QStringLiteral("a-mid-new"), ann.id, 0.5, QStringLiteral("GONE"),
            QStringLiteral("2026-02-01T00:00:00Z")));
        repo.insert(memory(QStringLiteral("b-1"), bob.id, 0.5));
        // Cid has none; an outsider's memories never show.
        m_storage->addAgent(
            QStringLiteral("X"), QStringLiteral("Xena"), QStringLiteral("2026-01-04T00:00:00Z"));
        repo.insert(memory(QStringLiteral("x-1"), QStringLiteral("X"), 0.5));
    }
    // Resetting after each test means the next init starts from empty storage.
    void cleanup() { m_storage.reset(); }

    void groupsMembersWithMemoriesInMemberOrder()
    {
        MemoryPanelViewModel model(m_storage->manager());
        // The spy is attached before setSession so that it catches both emissions.
        QSignalSpy refreshing(&model, &MemoryPanelViewModel::isRefreshingChanged);
        model.setSession(m_session);
        // Two changes, true and then false, both happen within setSession, so the refresh has
        // finished when it returns.
        QCOMPARE(refreshing.count(), 2);
        QVERIFY(!model.isRefreshing());
        const auto groups = model.memoriesByAgent();
        // Cid has no memories and gets no group. The rest follow member order, Bob before Ann, not
        // creation order.
        QCOMPARE(groups.size(), 2);
        QCOMPARE(groups.at(0).agent.name, QStringLiteral("Bob"));
        QCOMPARE(groups.at(1).agent.name, QStringLiteral("Ann"));
        // The order is importance descending, and a tie at 0.5 puts the more recently accessed
        // a-mid-new first.
        QCOMPARE(ids(groups.at(1).memories),
            (QStringList {QStringLiteral("a-high"), QStringLiteral("a-mid-new"), QStringLiteral("a-mid-old"),
                QStringLiteral("a-low")}));
        // The total of 5 counts members only; Xena's memory is left out.
        QCOMPARE(model.totalCount(), 5);
        QVERIFY(model.hasAgents());
    }

    void noSessionOrNoMembersListsNothing()
    {
        MemoryPanelViewModel model(m_storage->manager());
        model.setSession(m_session);
        model.setSession(std::nullopt);
        QVERIFY(model.memoriesByAgent().isEmpty());
        QVERIFY(!model.hasAgents());
        Session empty = m_session;
        empty.agents.clear();
        // A session with no members also means no agents and a total of 0.
        model.setSession(empty);
        QVERIFY(!model.hasAgents());
        QCOMPARE(model.totalCount(), 0);
    }

    void readsAreBoundedPerAgent()
    {
        MemoryRepository &repo = m_storage->manager().memories();
        for (int i = 0; i < 100; ++i)
            repo.insert(memory(QStringLiteral("c-%1").arg(i), QStringLiteral("C"), 0.5));
        MemoryPanelViewModel model(m_storage->manager());
        model.setSession(m_session);
        // Group index 2 is Cid, after Bob and Ann. With 100 stored memories, this comparison holds
        // only while kMaxMemoriesPerAgent is at most 100.
        QCOMPARE(model.memoriesByAgent().at(2).memories.size(), MemoryPanelViewModel::kMaxMemoriesPerAgent);
    }

    void deletions()
    {
        MemoryPanelViewModel model(m_storage->manager());
        model.setSession(m_session);
        // Group 1 is Ann, and her first memory is a-high. Deleting it leaves 4 listed and 3 stored
        // for Ann.
        model.deleteMemory(model.memoriesByAgent().at(1).memories.at(0));
        QCOMPARE(model.totalCount(), 4);
        QCOMPARE(m_storage->manager().memories().count(QStringLiteral("A")), 3);

        model.deleteAllMemories(QStringLiteral("B"));
        QCOMPARE(model.memoriesByAgent().size(), 1);
        QCOMPARE(m_storage->manager().memories().count(QStringLiteral("B")), 0);

        // Removes the memories of every listed agent, which by now is only Ann.
        model.deleteAllListedMemories();
        QVERIFY(model.memoriesByAgent().isEmpty());
        QCOMPARE(m_storage->manager().memories().count(QStringLiteral("A")), 0);
        QCOMPARE(m_storage->manager().memories().count(QStringLiteral("X")), 1); // not listed, not touched
    }

    void aboutNames()
    {
        MemoryPanelViewModel model(m_storage->manager());
        model.setSession(m_session);
        // A memory with no about field has no about name.
        QCOMPARE(model.aboutName(memory(QStringLiteral("m"), QStringLiteral("A"), 0.5)), std::nullopt);
        QCOMPARE(
            model.aboutName(memory(QStringLiteral("m"), QStringLiteral("A"), 0.5, QStringLiteral("user"))),
            std::optional<QString>(QStringLiteral("Yuki")));
        QCOMPARE(model.aboutName(memory(QStringLiteral("m"), QStringLiteral("A"), 0.5, QStringLiteral("B"))),
            std::optional<QString>(QStringLiteral("Bob")));
        // X exists as an agent but is not a member of S1, so no name is given.
        QCOMPARE(model.aboutName(memory(QStringLiteral("m"), QStringLiteral("A"), 0.5, QStringLiteral("X"))),
            std::nullopt);
        Session anonymous = m_session;
        anonymous.userName.clear();
        model.setSession(anonymous);
        // With the user name cleared, "user" falls back to a fixed label.
        QCOMPARE(
            model.aboutName(memory(QStringLiteral("m"), QStringLiteral("A"), 0.5, QStringLiteral("user"))),
            std::optional<QString>(QStringLiteral("ユーザー")));
        QCOMPARE(MemoryPanelViewModel::categoryLabel(MemoryCategory::Affinity), QStringLiteral("相性"));
    }
};

QTEST_MAIN(TestMemoryPanelViewModel)
#include "tst_MemoryPanelViewModel.moc"

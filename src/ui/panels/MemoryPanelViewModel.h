#pragma once

#include "model/Agent.h"
#include "model/AgentMemory.h"
#include "model/Session.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class DatabaseManager;

// The memory panel's state: the long-term memories of every member of the current session,
// grouped by agent in member order, and the panel's deletions. Reads are bounded per agent.
// Every load reads the store afresh; read and delete failures are dropped (an agent whose read
// fails is left out). GUI thread only.
class MemoryPanelViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY isRefreshingChanged)

public:
    static constexpr int kMaxMemoriesPerAgent = 80;

    struct AgentMemories
    {
        Agent agent;
        QList<AgentMemory> memories;
        bool operator==(const AgentMemories &) const = default;
    };

    explicit MemoryPanelViewModel(DatabaseManager &storage, QObject *parent = nullptr);

    // The session whose members are listed; none when no session is selected. Loads.
    void setSession(const std::optional<Session> &session);
    const std::optional<Session> &session() const { return m_session; }
    // True when there is a current session with at least one member.
    bool hasAgents() const { return m_session && !m_session->agents.isEmpty(); }

    const QList<AgentMemories> &memoriesByAgent() const { return m_memoriesByAgent; }
    int totalCount() const;
    bool isRefreshing() const { return m_isRefreshing; }

    void loadMemories();
    void deleteMemory(const AgentMemory &memory);
    void deleteAllMemories(const QString &agentId);
    // Only the agents listed now; one load afterwards.
    void deleteAllListedMemories();

    // Whom a memory is about, as its row shows it: nothing for a general memory or an agent
    // that is not a member; the session's user name (or "ユーザー") for "user".
    std::optional<QString> aboutName(const AgentMemory &memory) const;
    static QString categoryLabel(MemoryCategory category);

Q_SIGNALS:
    void memoriesByAgentChanged();
    void isRefreshingChanged();

private:
    void setRefreshing(bool refreshing);

    DatabaseManager &m_storage;
    std::optional<Session> m_session;
    QList<AgentMemories> m_memoriesByAgent;
    bool m_isRefreshing = false;
};

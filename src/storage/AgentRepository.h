#pragma once

#include "model/Agent.h"
#include "storage/Repository.h"

#include <QList>
#include <QStringList>

// Agents in the `agents` table. Every operation throws DatabaseError.
class AgentRepository : public Repository
{
public:
    using Repository::Repository;

    // Oldest first (created_at text order).
    QList<Agent> fetchAll() const;
    void insert(const Agent &agent);
    // Changes everything but id and created_at; a missing id changes nothing.
    void update(const Agent &agent);
    // In one transaction: the agent's messages stay without author, its reactions, process
    // logs, memories and session memberships go, debates it judged lose their judge.
    void remove(const QString &agentId);
    void setVacation(const QString &agentId, bool onVacation);
    // The names of the agents that run on connector `command`, oldest first.
    QStringList namesUsingConnector(const QString &command) const;
    // Every agent on connector `from` moves to connector `to`.
    void moveToConnector(const QString &from, const QString &to);

    // Never fails: bad or missing columns take their fallbacks (see the .cpp).
    static Agent agentFromRow(const SQLiteRow &row);
};

#pragma once

#include "memory/MemoryCandidate.h"
#include "memory/RelatedAgent.h"
#include "model/Agent.h"
#include "model/AgentMemory.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <optional>

class Clock;
class DatabaseManager;

// The asynchronous face of agent memory, on the GUI thread. Every memory statement whose cost
// grows with the data runs on one worker thread of this service, in the order asked; results
// and errors come back to the awaiting coroutine on the GUI thread. One worker also means two
// saves for the same agent never interleave.
class MemoryService : public QObject
{
    Q_OBJECT

public:
    MemoryService(DatabaseManager &storage, const Clock &clock, QObject *parent = nullptr);
    // Drops work not yet started and waits for the running piece.
    ~MemoryService() override;

    // At most `limit` of the agent's memories that fit `context`, best first; each is marked as
    // accessed. Throws DatabaseError when the memories cannot be loaded.
    QCoro::Task<QList<AgentMemory>> retrieve(QString agentId, QString context, int limit);

    // At most `limit` agents outside `excludeIds` whose affinity memories fit `context`, best
    // first. Throws DatabaseError on any failed read.
    QCoro::Task<QList<RelatedAgent>> findRelatedAgents(QStringList excludeIds, QString context, int limit);

    // Queues the merge-or-insert of the candidates and the pruning of the agent's memories and
    // returns at once. Never fails; the arguments are copied into the queued work.
    void saveCandidates(Agent agent, QList<MemoryCandidate> candidates, QString sessionId,
        std::optional<QString> triggerMessageId);

    // Decays idle memories and deletes faded ones. Never fails (errors are logged).
    QCoro::Task<> runDecay();

    // Blocks until every queued piece of work has finished, or `timeout` has passed; true when
    // idle. For the quit handler and tests only.
    bool waitForIdle(std::chrono::milliseconds timeout);

    // Drops queued work that has not started; work asked for afterwards is dropped as well:
    // saves are not queued, reads return nothing and the decay pass does not run. Awaiters of
    // dropped reads are never resumed, so only the quit path calls it, before the database
    // goes away.
    void shutDown();

private:
    DatabaseManager &m_storage;
    const Clock &m_clock;
    QThreadPool m_worker;
    std::atomic_bool m_shutDown {false};
};

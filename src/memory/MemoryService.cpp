#include "memory/MemoryService.h"

#include "common/Clock.h"
#include "common/Logging.h"
#include "memory/MemoryDecayService.h"
#include "memory/MemoryExtractor.h"
#include "memory/MemoryRetriever.h"
#include "storage/DatabaseManager.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <variant>

COLLOQUIN_LOG(lcMemoryService, "MemoryService")

namespace {

// A worker's result or what it threw, carried back to the awaiting thread as a value.
template<typename T> using Outcome = std::variant<T, std::exception_ptr>;

template<typename T, typename Fn> Outcome<T> capture(Fn &&fn)
{
    try {
        return fn();
    } catch (...) {
        return std::current_exception();
    }
}

template<typename T> T unwrap(Outcome<T> outcome)
{
    if (auto *error = std::get_if<std::exception_ptr>(&outcome))
        std::rethrow_exception(*error);
    return std::get<T>(std::move(outcome));
}

// The futures are started by plain functions and awaited as named locals: GCC 12 mishandles
// lambda captures and temporaries inside coroutine frames.
QFuture<Outcome<QList<AgentMemory>>> startRetrieve(QThreadPool *pool, MemoryRepository *memories,
    QString agentId, QString context, int limit, QDateTime now)
{
    return QtConcurrent::run(pool, [=] {
        return capture<QList<AgentMemory>>(
            [&] { return MemoryRetriever::retrieve(*memories, agentId, context, limit, now); });
    });
}

QFuture<Outcome<QList<RelatedAgent>>> startFindRelated(QThreadPool *pool, const AgentRepository *agents,
    MemoryRepository *memories, QStringList excludeIds, QString context, int limit, QDateTime now)
{
    return QtConcurrent::run(pool, [=] {
        return capture<QList<RelatedAgent>>([&] {
            return MemoryRetriever::findRelatedAgents(*agents, *memories, excludeIds, context, limit, now);
        });
    });
}

QFuture<void> startDecay(QThreadPool *pool, const AgentRepository *agents, MemoryRepository *memories)
{
    // runDecay logs its own failures and never throws.
    return QtConcurrent::run(pool, [=] { MemoryDecayService::runDecay(*agents, *memories); });
}

} // namespace

MemoryService::MemoryService(DatabaseManager &storage, const Clock &clock, QObject *parent)
    : QObject(parent)
    , m_storage(storage)
    , m_clock(clock)
{
    m_worker.setMaxThreadCount(1);
    // The worker must not retire between pieces of work: a fresh thread per save would only
    // cost time, and order is kept by the single thread either way.
    m_worker.setExpiryTimeout(-1);
}

MemoryService::~MemoryService()
{
    shutDown();
    m_worker.waitForDone();
}

QCoro::Task<QList<AgentMemory>> MemoryService::retrieve(QString agentId, QString context, int limit)
{
    if (m_shutDown)
        co_return QList<AgentMemory> {};
    QFuture<Outcome<QList<AgentMemory>>> future
        = startRetrieve(&m_worker, &m_storage.memories(), agentId, context, limit, m_clock.now());
    Outcome<QList<AgentMemory>> outcome = co_await future;
    co_return unwrap(std::move(outcome));
}

QCoro::Task<QList<RelatedAgent>> MemoryService::findRelatedAgents(
    QStringList excludeIds, QString context, int limit)
{
    if (m_shutDown)
        co_return QList<RelatedAgent> {};
    QFuture<Outcome<QList<RelatedAgent>>> future = startFindRelated(
        &m_worker, &m_storage.agents(), &m_storage.memories(), excludeIds, context, limit, m_clock.now());
    Outcome<QList<RelatedAgent>> outcome = co_await future;
    co_return unwrap(std::move(outcome));
}

void MemoryService::saveCandidates(Agent agent, QList<MemoryCandidate> candidates, QString sessionId,
    std::optional<QString> triggerMessageId)
{
    if (m_shutDown || candidates.isEmpty())
        return;
    MemoryRepository *memories = &m_storage.memories();
    const QDateTime now = m_clock.now();
    m_worker.start([memories, agent = std::move(agent), candidates = std::move(candidates),
                       sessionId = std::move(sessionId), triggerMessageId = std::move(triggerMessageId),
                       now] {
        try {
            MemoryExtractor::saveCandidates(*memories, agent, candidates, sessionId, triggerMessageId, now);
        } catch (const std::exception &error) {
            // Database errors are swallowed inside; anything else must not end the worker.
            qCWarning(lcMemoryService, "Saving memories failed: %s", error.what());
        }
    });
}

QCoro::Task<> MemoryService::runDecay()
{
    if (m_shutDown)
        co_return;
    QFuture<void> future = startDecay(&m_worker, &m_storage.agents(), &m_storage.memories());
    co_await future;
}

bool MemoryService::waitForIdle(std::chrono::milliseconds timeout)
{
    return m_worker.waitForDone(int(timeout.count()));
}

void MemoryService::shutDown()
{
    m_shutDown = true;
    // Work queued but not started is dropped too; the piece already running finishes.
    m_worker.clear();
}

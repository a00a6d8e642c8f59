/*
 * Implements the guard's checks for shutdown, session existence and user stops. Stops are tracked
 * with one counter: each stop increments it and records the new value for one session or for all
 * sessions. A task keeps the counter value from its start as its mark, and it counts as stopped
 * once a larger value has been recorded for its session or for all.
 */
#include "engine/EngineGuard.h"

#include "engine/EngineLogging.h"
#include "storage/DatabaseError.h"
#include "storage/DatabaseManager.h"

void EngineGuard::checkRunning() const
{
    if (m_shutDown)
        throw EngineTaskEnded {EngineTaskEnded::Reason::ShutDown};
}

void EngineGuard::checkSession(const QString &sessionId) const
{
    // Shutdown is checked first, so a shut-down engine ends with ShutDown rather than SessionGone.
    checkRunning();
    bool exists = true;
    try {
        exists = m_storage.sessions().exists(sessionId);
    } catch (const DatabaseError &error) {
        // Taken as still there: the task goes on rather than ending on a failed read.
        qCWarning(lcOrchestrator, "Failed to check that session %s exists: %s", qUtf8Printable(sessionId),
            qUtf8Printable(error.description()));
    }
    if (!exists) {
        qCInfo(lcOrchestrator).noquote() << "Session" << sessionId << "is gone; ending its task";
        throw EngineTaskEnded {EngineTaskEnded::Reason::SessionGone};
    }
}

void EngineGuard::stop(const std::optional<QString> &sessionId)
{
    ++m_stops;
    if (sessionId)
        m_lastStop.insert(*sessionId, m_stops);
    else
        m_lastStopOfAll = m_stops;
}

// A session that was never stopped reads as 0. Example: a task takes mark 3; stop(A) makes the
// counter 4 and sets lastStop[A] to 4, so a task of A sees 4 > 3 and ends, while a task of A begun
// afterwards takes mark 4 and runs.
bool EngineGuard::stoppedSince(const QString &sessionId, StopMark mark) const
{
    return std::max(m_lastStopOfAll, m_lastStop.value(sessionId)) > mark;
}

void EngineGuard::checkStop(const QString &sessionId, const std::optional<StopMark> &mark) const
{
    checkRunning();
    if (mark && stoppedSince(sessionId, *mark)) {
        qCInfo(lcOrchestrator).noquote() << "Session" << sessionId << "was stopped; ending its task";
        throw EngineTaskEnded {EngineTaskEnded::Reason::Stopped};
    }
}

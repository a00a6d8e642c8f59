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

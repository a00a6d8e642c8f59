#pragma once

#include "engine/EngineTaskEnded.h"

#include <QHash>
#include <QString>

#include <optional>

class DatabaseManager;

// Shared by every engine object: whether the engine has been shut down, whether a session
// still exists, and whether the user has stopped a session since a task of it began. Every
// engine coroutine asks it after each resumption and before each turn.
class EngineGuard
{
public:
    // Where a task stands among the stops: taken when it begins, compared at its checks.
    using StopMark = quint64;

    explicit EngineGuard(DatabaseManager &storage)
        : m_storage(storage)
    {
    }

    void shutDown() { m_shutDown = true; }
    bool isShutDown() const { return m_shutDown; }

    // Throws EngineTaskEnded once the engine is shut down.
    void checkRunning() const;
    // Also throws when the session no longer exists (info log). A failed read counts as
    // existing: the turn itself then reports the failure.
    void checkSession(const QString &sessionId) const;

    // The user's stop of a session (of every session when absent): every task of it that began
    // before now ends at its next `checkStop`, while tasks begun later run as usual.
    void stop(const std::optional<QString> &sessionId);
    StopMark mark() const { return m_stops; }
    bool stoppedSince(const QString &sessionId, StopMark mark) const;
    // Throws EngineTaskEnded (Stopped) when the session was stopped after `mark`; nothing
    // without a mark.
    void checkStop(const QString &sessionId, const std::optional<StopMark> &mark) const;

private:
    DatabaseManager &m_storage;
    bool m_shutDown = false;
    StopMark m_stops = 0;
    StopMark m_lastStopOfAll = 0;
    QHash<QString, StopMark> m_lastStop;
};

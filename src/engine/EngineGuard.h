#pragma once

#include "engine/EngineTaskEnded.h"

#include <QString>

class DatabaseManager;

// Shared by every engine object: whether the engine has been shut down, and whether a session
// still exists. Every engine coroutine asks it after each resumption and before each turn.
class EngineGuard
{
public:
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

private:
    DatabaseManager &m_storage;
    bool m_shutDown = false;
};

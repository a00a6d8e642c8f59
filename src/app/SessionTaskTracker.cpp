/*
 * Tracks the running greetings and retries of each session as string keys in one set; a key exists
 * from a successful tryBegin until end.
 */
#include "app/SessionTaskTracker.h"

bool SessionTaskTracker::tryBegin(Kind kind, const QString &sessionId)
{
    const QString k = key(kind, sessionId);
    if (m_running.contains(k))
        return false;
    m_running.insert(k);
    return true;
}

void SessionTaskTracker::end(Kind kind, const QString &sessionId)
{
    m_running.remove(key(kind, sessionId));
}

bool SessionTaskTracker::isRunning(Kind kind, const QString &sessionId) const
{
    return m_running.contains(key(kind, sessionId));
}

// The kind prefix keeps the two kinds apart: "greeting:s1" and "retry:s1" can both be running.
QString SessionTaskTracker::key(Kind kind, const QString &sessionId)
{
    return (kind == Kind::Greeting ? QStringLiteral("greeting:") : QStringLiteral("retry:")) + sessionId;
}

#pragma once

#include <QSet>
#include <QString>

// Which sessions have a greeting or a retry running, for the whole application, so that two
// quick visits (or two chat screens) never start the same agent twice. GUI thread only.
class SessionTaskTracker
{
public:
    enum class Kind { Greeting, Retry };

    // True when the caller may start; the caller must call `end` when it finishes.
    bool tryBegin(Kind kind, const QString &sessionId);
    void end(Kind kind, const QString &sessionId);
    bool isRunning(Kind kind, const QString &sessionId) const;

private:
    static QString key(Kind kind, const QString &sessionId);

    QSet<QString> m_running;
};

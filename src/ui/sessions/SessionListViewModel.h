#pragma once

#include "app/AnalyticsManager.h"
#include "model/ConversationStyle.h"
#include "model/Session.h"
#include "model/SessionPurpose.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class AgentTurnRunner;
class AppViewModel;
class DatabaseManager;
class ProcessManager;

// The sidebar's own copy of the session list and the one place that creates, retitles,
// re-describes and deletes sessions. GUI thread only. Failures are logged once and never
// thrown; every successful change ends with a reload of the list.
class SessionListViewModel : public QObject
{
    Q_OBJECT

public:
    // The new session's id, or an empty id and the error's description.
    struct Creation
    {
        QString sessionId;
        QString error;
        bool succeeded() const { return !sessionId.isEmpty(); }
    };

    // The collaborators must outlive the model; the storage also outlives a deletion still
    // running on its worker. The list starts as the app-wide one and takes every change of it.
    SessionListViewModel(AppViewModel &app, AnalyticsManager &analytics, ProcessManager &processes,
        AgentTurnRunner &runner, QObject *parent = nullptr);

    const QList<Session> &sessions() const { return m_sessions; }

    // Re-reads every session; on failure the list stays as it was.
    void loadSessions();

    // Writes the sessions row, the members in the given order (the facilitator flagged) and
    // every override in one transaction: on any failure nothing remains.
    Creation createSession(const QString &title, const QString &description, const QString &userName,
        const QStringList &agentIds, SessionPurpose purpose, ConversationStyle conversationStyle,
        const std::optional<QString> &facilitatorId, const QHash<QString, QString> &settingsOverrides);

    // The text is stored as given. On success the list reloads and the session's notes file
    // is made in the background.
    void renameSession(const QString &id, const QString &title);
    void updateDescription(const QString &id, const QString &description);

    // Stops the session's runs, then deletes its rows (and afterwards its folder) on a worker
    // so the window never waits for a long session. When that ends, back on this thread: the
    // list reloads, the app-wide selection is cleared if it was this session, the app-wide list
    // reloads, and `deletionFinished` is emitted.
    void deleteSession(const QString &id);

Q_SIGNALS:
    void sessionsChanged();
    void deletionFinished(const QString &id, bool succeeded);

private:
    void finishDeletion(const QString &id, const std::optional<QString> &error);
    void trackLater(AnalyticsManager::Event event);

    AppViewModel &m_app;
    AnalyticsManager &m_analytics;
    ProcessManager &m_processes;
    AgentTurnRunner &m_runner;
    QList<Session> m_sessions;
};

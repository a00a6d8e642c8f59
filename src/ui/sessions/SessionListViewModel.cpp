/*
 * Holds the session list the sidebar shows and carries out create, rename, describe and delete
 * against the app's storage. It mirrors AppViewModel's list on each change of it and rereads
 * storage itself after each successful write, emitting `sessionsChanged` in both cases. Storage
 * errors are logged; creation also returns the error text, deletion reports success through
 * `deletionFinished`, and the rest only log. Deletion cancels the session's processes, removes the
 * rows on a worker thread and finishes back on this object's thread. Analytics events are queued
 * to run after the operation that caused them has returned.
 */
#include "ui/sessions/SessionListViewModel.h"

#include "app/AnalyticsManager.h"
#include "app/AppViewModel.h"
#include "common/Detach.h"
#include "common/Error.h"
#include "common/Id.h"
#include "common/Logging.h"
#include "connectors/ProcessManager.h"
#include "runner/AgentTurnRunner.h"
#include "storage/DatabaseManager.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent>

COLLOQUIN_DECLARE_LOG(lcSessionListVM)
COLLOQUIN_LOG(lcSessionListVM, "SessionListVM")

SessionListViewModel::SessionListViewModel(AppViewModel &app, AnalyticsManager &analytics,
    ProcessManager &processes, AgentTurnRunner &runner, QObject *parent)
    : QObject(parent)
    , m_app(app)
    , m_analytics(analytics)
    , m_processes(processes)
    , m_runner(runner)
    , m_sessions(app.sessions())
{
    // Every change of the app-wide list, not only of its length: a title changed in the chat
    // header reloads that list and must show here too. That list was just read from storage;
    // reading it again would give the same rows.
    connect(&m_app, &AppViewModel::sessionsChanged, this, [this] {
        m_sessions = m_app.sessions();
        Q_EMIT sessionsChanged();
    });
}

void SessionListViewModel::loadSessions()
{
    try {
        // On failure, the previous list stays and no signal is sent.
        m_sessions = m_app.storage().sessions().fetchAll();
    } catch (const Error &error) {
        qCCritical(lcSessionListVM, "Failed to load sessions: %s", qUtf8Printable(error.description()));
        return;
    }
    Q_EMIT sessionsChanged();
}

SessionListViewModel::Creation SessionListViewModel::createSession(const QString &title,
    const QString &description, const QString &userName, const QStringList &agentIds, SessionPurpose purpose,
    ConversationStyle conversationStyle, const std::optional<QString> &facilitatorId,
    const QHash<QString, QString> &settingsOverrides)
{
    Session session;
    session.id = newId();
    session.title = title;
    session.description = description;
    session.userName = userName;
    session.purpose = purpose;
    session.conversationStyle = conversationStyle;
    const QString &id = session.id;
    // On failure, the result carries an empty id and the error text; on success, it carries the
    // new id and an empty error.
    try {
        m_app.storage().sessions().create(session, agentIds, facilitatorId, settingsOverrides);
    } catch (const Error &error) {
        qCCritical(lcSessionListVM, "Failed to create session: %s", qUtf8Printable(error.description()));
        return {QString(), error.description()};
    }
    loadSessions();
    trackLater(AnalyticsManager::Event::SessionCreated);
    return {id, QString()};
}

void SessionListViewModel::renameSession(const QString &id, const QString &title)
{
    try {
        m_app.storage().sessions().updateTitle(id, title);
    } catch (const Error &error) {
        qCCritical(lcSessionListVM, "Failed to rename session: %s", qUtf8Printable(error.description()));
        return;
    }
    loadSessions();
    // The notes file is not awaited; `detach` receives the log category and a description of the
    // work.
    detach(
        m_runner.ensureNotesFile(id), lcSessionListVM(), QStringLiteral("Making the session's notes file"));
}

void SessionListViewModel::updateDescription(const QString &id, const QString &description)
{
    try {
        m_app.storage().sessions().updateDescription(id, description);
    } catch (const Error &error) {
        qCCritical(
            lcSessionListVM, "Failed to update session description: %s", qUtf8Printable(error.description()));
        return;
    }
    loadSessions();
    detach(
        m_runner.ensureNotesFile(id), lcSessionListVM(), QStringLiteral("Making the session's notes file"));
}

void SessionListViewModel::deleteSession(const QString &id)
{
    // Runs first, so no turn of the session writes to rows that are about to go.
    m_processes.cancelAll(id);

    // The worker gets the repository pointer and a copy of the id, and never touches `this`.
    SessionRepository *repository = &m_app.storage().sessions();
    auto *watcher = new QFutureWatcher<std::optional<QString>>(this);
    // The watcher belongs to this object, so `finished` is handled on its thread; the watcher
    // deletes itself after reading the result.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, id] {
        const std::optional<QString> error = watcher->result();
        watcher->deleteLater();
        finishDeletion(id, error);
    });
    // The exception becomes an optional error text inside the worker, so it never has to cross
    // threads.
    watcher->setFuture(QtConcurrent::run([repository, id]() -> std::optional<QString> {
        try {
            repository->remove(id);
        } catch (const Error &error) {
            return error.description();
        }
        return std::nullopt;
    }));
}

void SessionListViewModel::finishDeletion(const QString &id, const std::optional<QString> &error)
{
    if (error) {
        qCCritical(lcSessionListVM, "Failed to delete session: %s", qUtf8Printable(*error));
    } else {
        loadSessions();
        trackLater(AnalyticsManager::Event::SessionDeleted);
    }
    // Whether or not the rows went: the selection must not point at a session being deleted.
    if (m_app.selectedSessionId() == id)
        m_app.setSelectedSessionId(std::nullopt);
    // The app-wide list is reloaded whether or not the removal succeeded.
    m_app.reloadSessions();
    // The second argument is true only when the rows were removed.
    Q_EMIT deletionFinished(id, !error);
}

void SessionListViewModel::trackLater(AnalyticsManager::Event event)
{
    // After the operation has returned; the facade drops the event while analytics is off.
    QPointer<AnalyticsManager> analytics = &m_analytics;
    QMetaObject::invokeMethod(
        &m_analytics,
        [analytics, event] {
            if (analytics)
                analytics->track(event);
        },
        Qt::QueuedConnection);
}

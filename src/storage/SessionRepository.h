#pragma once

#include "model/Session.h"

#include <QHash>
#include <QStringList>
#include "storage/Repository.h"
#include "storage/SessionWorkspaceRemover.h"

#include <memory>
#include <optional>

// Creates sessions, reads them with their members and unread counts and applies the running
// application's small changes to them. Every operation throws DatabaseError; reading a row
// never fails.
class SessionRepository : public Repository
{
public:
    using Repository::Repository;

    // Set once at start-up, before the repository is shared between threads.
    void setWorkspaceRemover(std::shared_ptr<SessionWorkspaceRemover> remover);

    // Most recently changed first.
    QList<Session> fetchAll() const;
    // Nothing (and no further query) when there is no such session.
    std::optional<Session> getSession(const QString &id) const;
    // Whether a sessions row has this id: one primary-key lookup, nothing counted or joined.
    bool exists(const QString &id) const;
    // Whether any session is stored, without reading them.
    bool isEmpty() const;
    // Sessions in which the agent is an active member.
    QStringList sessionIds(const QString &agentId) const;
    std::optional<QString> cliSessionId(const QString &sessionId, const QString &agentId) const;
    // Active members, oldest agent first, with this session's flags.
    QList<Agent> agents(const QString &sessionId) const;
    // Agent and autonomous messages, all of them or those created after `lastReadAt`. The two
    // stored time forms are compared as instants.
    int unreadCount(const QString &sessionId, const std::optional<QString> &lastReadAt) const;

    // Stores a new session (its id, title, description, user name, purpose and style), its
    // members in the given order with `facilitatorId` flagged, and its settings overrides, in
    // one transaction: all of it or nothing.
    void create(const Session &session, const QStringList &memberIds, const std::optional<QString> &facilitatorId,
        const QHash<QString, QString> &settingsOverrides);
    // Sets the session's last_read_at to SQLite's current time.
    void markRead(const QString &id);
    void updateTitle(const QString &id, const QString &title);
    void updateDescription(const QString &id, const QString &description);
    void updateStyle(const QString &id, ConversationStyle style);
    void touch(const QString &id);
    // Adding a member twice changes nothing: its flags and CLI session id stay.
    void addAgent(const QString &sessionId, const QString &agentId);
    void removeAgent(const QString &sessionId, const QString &agentId);
    void setMuted(const QString &sessionId, const QString &agentId, bool muted);
    void setCliSessionId(const QString &sessionId, const QString &agentId, const QString &cliSessionId);
    void clearCliSessionId(const QString &sessionId, const QString &agentId);
    void clearFacilitatorCliSessionId(const QString &sessionId);
    // Forgets every member's tool session in the session: their next turns start new ones.
    void clearCliSessionIds(const QString &sessionId);
    // Makes `agentId` the session's only facilitator, or leaves it without one when absent or
    // not a member. The agents' global flag is untouched.
    void setFacilitator(const QString &sessionId, const std::optional<QString> &agentId);
    // Deletes the session with everything that cascades from it, in one transaction; after the
    // commit, hands the session's workspace folder to the workspace remover.
    void remove(const QString &id);

    // A session's own columns from a `sessions` row, without members and unread count.
    static Session fromRow(const SQLiteRow &row);
    // A member from a row of the member join: the agent's columns with the session's own
    // facilitator and mute flags; persona name and preset are not read.
    static Agent agent(const SQLiteRow &row);

private:
    // The session's own facilitator and mute flags of a member-join row.
    static void applySessionFlags(Agent &member, const SQLiteRow &row);
    // The sessions the WHERE clause (on `sessions s`) selects, newest update first, with
    // members and unread counts.
    QList<Session> load(const QString &where, const SQLiteParams &parameters) const;

    std::shared_ptr<SessionWorkspaceRemover> m_workspaceRemover;
};

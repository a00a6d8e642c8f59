/*
 * Stores sessions and their session_agents memberships on the connection from Repository. Reads of
 * whole sessions go through load, which runs a session query with an unread-count subquery and a
 * member query inside one transaction call, then joins them in memory by session id. fromRow,
 * agent and applySessionFlags decode rows for load and for the narrower readers. Most writes are
 * single statements; create, setFacilitator and remove group theirs in a transaction. remove calls
 * the remover given to setWorkspaceRemover only once its transaction call has returned.
 */
#include "storage/SessionRepository.h"

#include "storage/AgentRepository.h"
#include "storage/SessionSettingsRepository.h"

namespace {

// A short alias so the long parameter lists below stay readable.
SQLiteValue text(const QString &value)
{
    return SQLiteValue::text(value);
}

// The members of sessions: the agents' columns, the session's own facilitator and mute flags,
// and which session the row belongs to. Callers add the WHERE and ORDER BY clauses.
const QString kMemberSelect = QStringLiteral(
    "SELECT a.*, sa.session_id AS member_session_id, sa.is_facilitator AS session_facilitator, "
    "sa.is_muted AS session_muted FROM agents a\n"
    "JOIN session_agents sa ON sa.agent_id = a.id\n");

} // namespace

// No locking guards this pointer, so it has to be set before other threads use the repository.
void SessionRepository::setWorkspaceRemover(std::shared_ptr<SessionWorkspaceRemover> remover)
{
    m_workspaceRemover = std::move(remover);
}

QList<Session> SessionRepository::fetchAll() const
{
    // An empty WHERE and no parameters make load select every session.
    return load(QString(), {});
}

std::optional<Session> SessionRepository::getSession(const QString &id) const
{
    // The leading space matters: load appends the clause directly after "FROM sessions s".
    QList<Session> sessions = load(QStringLiteral(" WHERE s.id = ?"), {text(id)});
    if (sessions.isEmpty())
        return std::nullopt;
    // Ids are unique, so at most one session comes back.
    return std::move(sessions.first());
}

bool SessionRepository::exists(const QString &id) const
{
    // The row's contents are ignored; only whether queryFirst found one counts.
    return db().queryFirst(QStringLiteral("SELECT 1 FROM sessions WHERE id = ?"), {text(id)}).has_value();
}

bool SessionRepository::isEmpty() const
{
    // LIMIT 1 lets SQLite stop at the first row found.
    return !db().queryFirst(QStringLiteral("SELECT 1 FROM sessions LIMIT 1")).has_value();
}

QList<Session> SessionRepository::load(const QString &where, const SQLiteParams &parameters) const
{
    // Three statements for any number of sessions: the rows with their unread counts, then all
    // their members. A mark that is not text counts as no mark, as in `unreadCount`.
    QList<SQLiteRow> rows;
    QList<SQLiteRow> memberRows;
    db().transaction([&] {
        // The subquery counts agent and autonomous messages per session. A NULL or non-text
        // last_read_at counts every such message, so a never-read session with 5 agent messages
        // shows 5.
        rows = db().query(
            QStringLiteral("SELECT s.*, (SELECT COUNT(*) FROM messages m WHERE m.session_id = s.id "
                           "AND m.role IN ('agent','autonomous') "
                           "AND (typeof(s.last_read_at) <> 'text' "
                           "OR datetime(m.created_at) > datetime(s.last_read_at))) AS unread_count "
                           "FROM sessions s")
                + where + QStringLiteral(" ORDER BY s.updated_at DESC"),
            parameters);
        // The same where and parameters are reused inside the IN subquery, so the members come
        // from the same sessions the first query chose. Its placeholders are the only ones in this
        // statement, so the same parameter list binds.
        memberRows = db().query(kMemberSelect
                + QStringLiteral("WHERE sa.is_active = 1 AND sa.session_id IN (SELECT s.id FROM sessions s")
                + where + QStringLiteral(")\nORDER BY a.created_at ASC, a.rowid ASC"),
            parameters);
    });
    // An agent in many sessions has a row in each; its own columns are decoded once.
    QHash<QString, Agent> decoded;
    // Keyed by member_session_id. Each list keeps the query's order: oldest agent first, rowid
    // breaking ties.
    QHash<QString, QList<Agent>> members;
    for (const SQLiteRow &row : memberRows) {
        const QString agentId = Row::text(row, QStringLiteral("id"));
        // The cache holds the first row's decode, flags included. Those flags are overwritten per
        // membership below.
        auto known = decoded.constFind(agentId);
        if (known == decoded.cend())
            known = decoded.insert(agentId, agent(row));
        // A copy, so each session gets its own flags. For example, an agent that facilitates
        // session A but not B keeps isFacilitator false in B's list.
        Agent member = *known;
        applySessionFlags(member, row);
        members[Row::text(row, QStringLiteral("member_session_id"))].append(std::move(member));
    }

    QList<Session> sessions;
    sessions.reserve(rows.size());
    for (const SQLiteRow &row : rows) {
        Session session = fromRow(row);
        // A session with no active members gets an empty list from value().
        session.agents = members.value(session.id);
        // COUNT(*) always yields an integer, so the fallback 0 only covers a missing column.
        session.unreadCount = int(Row::integer(row, QStringLiteral("unread_count")));
        sessions.append(std::move(session));
    }
    return sessions;
}

QStringList SessionRepository::sessionIds(const QString &agentId) const
{
    const QList<SQLiteRow> rows = db().query(
        QStringLiteral("SELECT session_id FROM session_agents WHERE agent_id = ? AND is_active = 1"),
        {text(agentId)});
    QStringList ids;
    for (const SQLiteRow &row : rows) {
        // A NULL or non-text session_id is skipped rather than added as an empty id.
        if (const auto id = Row::optionalText(row, QStringLiteral("session_id")))
            ids.append(*id);
    }
    return ids;
}

std::optional<QString> SessionRepository::cliSessionId(const QString &sessionId, const QString &agentId) const
{
    const auto row = db().queryFirst(
        QStringLiteral("SELECT cli_session_id FROM session_agents WHERE session_id = ? AND agent_id = ?"),
        {text(sessionId), text(agentId)});
    // Nothing both when there is no membership row and when the column is NULL; callers cannot
    // tell these apart.
    return row ? Row::optionalText(*row, QStringLiteral("cli_session_id")) : std::nullopt;
}

QList<Agent> SessionRepository::agents(const QString &sessionId) const
{
    // The same join as load but for one session. agent() applies this session's flags to each row.
    const QList<SQLiteRow> rows = db().query(kMemberSelect
            + QStringLiteral(
                "WHERE sa.session_id = ? AND sa.is_active = 1\nORDER BY a.created_at ASC, a.rowid ASC"),
        {text(sessionId)});
    QList<Agent> members;
    members.reserve(rows.size());
    for (const SQLiteRow &row : rows)
        members.append(agent(row));
    return members;
}

int SessionRepository::unreadCount(const QString &sessionId, const std::optional<QString> &lastReadAt) const
{
    // Messages carry the program's ISO form, the mark SQLite's datetime form; datetime() turns
    // both into the same text for the same instant, so the comparison is between instants.
    const auto row = lastReadAt
        ? db().queryFirst(QStringLiteral("SELECT COUNT(*) as cnt FROM messages WHERE session_id = ? "
                                         "AND role IN ('agent','autonomous') "
                                         "AND datetime(created_at) > datetime(?)"),
            {text(sessionId), text(*lastReadAt)})
        : db().queryFirst(QStringLiteral("SELECT COUNT(*) as cnt FROM messages WHERE session_id = ? "
                                         "AND role IN ('agent','autonomous')"),
            {text(sessionId)});
    // An aggregate without GROUP BY returns one row, so 0 only covers a failed read of that row.
    return row ? int(Row::integer(*row, QStringLiteral("cnt"))) : 0;
}

void SessionRepository::updateTitle(const QString &id, const QString &title)
{
    // Each content update also bumps updated_at, which moves the session to the top of fetchAll's
    // order.
    db().execute(QStringLiteral("UPDATE sessions SET title = ?, updated_at = datetime('now') WHERE id = ?"),
        {text(title), text(id)});
}

void SessionRepository::updateDescription(const QString &id, const QString &description)
{
    db().execute(
        QStringLiteral("UPDATE sessions SET description = ?, updated_at = datetime('now') WHERE id = ?"),
        {text(description), text(id)});
}

void SessionRepository::updateStyle(const QString &id, ConversationStyle style)
{
    // Stored as the raw value that fromRow parses back with fromRawValue.
    db().execute(QStringLiteral(
                     "UPDATE sessions SET conversation_style = ?, updated_at = datetime('now') WHERE id = ?"),
        {text(style.rawValue()), text(id)});
}

void SessionRepository::create(const Session &session, const QStringList &memberIds,
    const std::optional<QString> &facilitatorId, const QHash<QString, QString> &settingsOverrides)
{
    db().transaction([&] {
        db().execute(QStringLiteral("INSERT INTO sessions (id, title, description, user_name, purpose, "
                                    "conversation_style) VALUES (?, ?, ?, ?, ?, ?)"),
            {text(session.id), text(session.title), text(session.description), text(session.userName),
                text(session.purpose.rawValue()), text(session.conversationStyle.rawValue())});
        // Only the id equal to facilitatorId is flagged. An absent facilitatorId compares unequal
        // to every id, so no member is flagged.
        for (const QString &agentId : memberIds)
            db().execute(
                QStringLiteral("INSERT INTO session_agents (session_id, agent_id, is_facilitator) VALUES (?, ?, ?)"),
                {text(session.id), text(agentId), SQLiteValue::boolean(facilitatorId == agentId)});
        // Built on this repository's connection, so its set calls run inside the transaction
        // lambda opened here.
        SessionSettingsRepository settings(connection());
        for (auto it = settingsOverrides.cbegin(); it != settingsOverrides.cend(); ++it)
            settings.set(session.id, it.key(), it.value());
    });
}

void SessionRepository::markRead(const QString &id)
{
    db().execute(QStringLiteral("UPDATE sessions SET last_read_at = datetime('now') WHERE id = ?"), {text(id)});
}

void SessionRepository::touch(const QString &id)
{
    db().execute(QStringLiteral("UPDATE sessions SET updated_at = datetime('now') WHERE id = ?"), {text(id)});
}

void SessionRepository::addAgent(const QString &sessionId, const QString &agentId)
{
    // The new row names only the two ids, so its flags and CLI session id are whatever the table
    // gives new rows.
    db().execute(QStringLiteral("INSERT OR IGNORE INTO session_agents (session_id, agent_id) VALUES (?, ?)"),
        {text(sessionId), text(agentId)});
}

void SessionRepository::removeAgent(const QString &sessionId, const QString &agentId)
{
    // Deletes the membership outright instead of clearing is_active, so its flags and CLI session
    // id go with it.
    db().execute(QStringLiteral("DELETE FROM session_agents WHERE session_id = ? AND agent_id = ?"),
        {text(sessionId), text(agentId)});
}

void SessionRepository::setMuted(const QString &sessionId, const QString &agentId, bool muted)
{
    db().execute(
        QStringLiteral("UPDATE session_agents SET is_muted = ? WHERE session_id = ? AND agent_id = ?"),
        {SQLiteValue::boolean(muted), text(sessionId), text(agentId)});
}

void SessionRepository::setCliSessionId(
    const QString &sessionId, const QString &agentId, const QString &cliSessionId)
{
    db().execute(
        QStringLiteral("UPDATE session_agents SET cli_session_id = ? WHERE session_id = ? AND agent_id = ?"),
        {text(cliSessionId), text(sessionId), text(agentId)});
}

void SessionRepository::clearCliSessionId(const QString &sessionId, const QString &agentId)
{
    db().execute(QStringLiteral(
                     "UPDATE session_agents SET cli_session_id = NULL WHERE session_id = ? AND agent_id = ?"),
        {text(sessionId), text(agentId)});
}

void SessionRepository::clearFacilitatorCliSessionId(const QString &sessionId)
{
    // The facilitator's CLI session id lives on the sessions row, so clearing member ids leaves it
    // alone.
    db().execute(QStringLiteral("UPDATE sessions SET facilitator_cli_session_id = NULL WHERE id = ?"),
        {text(sessionId)});
}

void SessionRepository::clearCliSessionIds(const QString &sessionId)
{
    db().execute(
        QStringLiteral("UPDATE session_agents SET cli_session_id = NULL WHERE session_id = ?"), {text(sessionId)});
}

void SessionRepository::setFacilitator(const QString &sessionId, const std::optional<QString> &agentId)
{
    db().transaction([&] {
        // Clearing first keeps at most one member flagged. If agentId is not a member, the second
        // update matches no row and the session ends with none.
        db().execute(QStringLiteral("UPDATE session_agents SET is_facilitator = 0 WHERE session_id = ?"),
            {text(sessionId)});
        if (agentId)
            db().execute(
                QStringLiteral(
                    "UPDATE session_agents SET is_facilitator = 1 WHERE session_id = ? AND agent_id = ?"),
                {text(sessionId), text(*agentId)});
    });
}

void SessionRepository::remove(const QString &id)
{
    db().transaction([&] {
        // Process logs are detached from their messages before the delete, inside the same
        // transaction.
        db().execute(
            QStringLiteral("UPDATE process_logs SET message_id = NULL WHERE session_id = ?"), {text(id)});
        // Members, messages (with their reactions, attachments and index entries), process logs,
        // per-session settings and debates go through the schema's cascades.
        db().execute(QStringLiteral("DELETE FROM sessions WHERE id = ?"), {text(id)});
    });
    // Only after the commit: a rolled-back delete keeps its workspace.
    if (m_workspaceRemover)
        m_workspaceRemover->removeSessionWorkspace(id);
}

Session SessionRepository::fromRow(const SQLiteRow &row)
{
    Session session;
    // A missing column reads as "normal". Text fromRawValue cannot parse gives nothing, which also
    // ends as Normal; purpose below works the same way.
    const auto style = ConversationStyle::fromRawValue(
        Row::text(row, QStringLiteral("conversation_style"), QStringLiteral("normal")));
    session.conversationStyle = style.value_or(ConversationStyle::Normal);
    const auto purpose = SessionPurpose::fromRawValue(
        Row::text(row, QStringLiteral("purpose"), QStringLiteral("free_chat")));
    session.purpose = purpose.value_or(SessionPurpose::FreeChat);
    // Kept optional so NULL stays distinct from an empty mark; the unread query counts every
    // message when there is no text mark.
    session.lastReadAt = Row::optionalText(row, QStringLiteral("last_read_at"));
    session.id = Row::text(row, QStringLiteral("id"));
    session.title = Row::text(row, QStringLiteral("title"));
    session.description = Row::text(row, QStringLiteral("description"));
    session.userName = Row::text(row, QStringLiteral("user_name"));
    session.createdAt = Row::text(row, QStringLiteral("created_at"));
    session.updatedAt = Row::text(row, QStringLiteral("updated_at"));
    return session;
}

Agent SessionRepository::agent(const SQLiteRow &row)
{
    Agent member = AgentRepository::agentFromRow(row);
    applySessionFlags(member, row);
    // Cleared after decoding, so members never carry them even when the agents row has them.
    member.personaName.clear();
    member.presetId.reset();
    return member;
}

void SessionRepository::applySessionFlags(Agent &member, const SQLiteRow &row)
{
    // Missing, NULL or non-integer values give false, and only exactly 1 gives true, unlike
    // Row::boolean's any non-zero: a stored 2 reads as false.
    member.isFacilitator = Row::optionalInteger(row, QStringLiteral("session_facilitator")) == 1;
    member.isMuted = Row::optionalInteger(row, QStringLiteral("session_muted")) == 1;
}

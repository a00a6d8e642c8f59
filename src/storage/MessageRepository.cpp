/*
 * Reads and writes the messages table with SQL built from fixed column lists, decoding result rows
 * by position in kColumns order. Loads that return reactions and attachments go through
 * loadWithChildren: the message rows are decoded and indexed by id, then one reactions statement
 * and one attachments statement fetch every child of those messages, and each child is appended to
 * its message. The public readers wrap those three statements in db().transaction so they see one
 * database state. A Mark (newest created_at of the session, highest rowid of the table) lets
 * fetchMessagesSince read only rows stored after an earlier read. Role and id lists travel as one
 * JSON array parameter expanded by json_each.
 */
#include "storage/MessageRepository.h"

#include "common/Json.h"
#include "storage/AttachmentRepository.h"
#include "storage/MessageSearchQuery.h"
#include "storage/ReactionRepository.h"

#include <QJsonArray>

namespace {

// The order of these columns is what messageFromValues relies on: index 0 is id, 2 role, 5
// metadata, 6 created_at; kPrefixedColumns keeps it for the aliased search join.
const QString kColumns = QString::fromLatin1(MessageRepository::kColumns);
const QString kPrefixedColumns
    = QStringLiteral("m.id, m.session_id, m.role, m.agent_id, m.content, m.metadata, m.created_at");
const QString kReactionColumns = QString::fromLatin1(ReactionRepository::kColumns);

// Per-message child queries, used only by message(); they order children the same way as the
// batched statements below.
const QString kReactionsOfMessage
    = QStringLiteral("SELECT * FROM reactions WHERE message_id = ? ORDER BY created_at ASC, rowid ASC");
const QString kAttachmentsOfMessage = QStringLiteral(
    "SELECT * FROM message_attachments WHERE message_id = ? ORDER BY created_at ASC, rowid ASC");

// The child statements of a load keep the per-message statements' order, so that grouping their
// rows by message gives each message exactly what its own statement would. Reaction columns are
// always selected in ReactionRepository::kColumns order.
const QString kReactionsOfSession
    = QStringLiteral("SELECT r.id, r.message_id, r.agent_id, r.emoji, r.created_at FROM reactions r "
                     "JOIN messages m ON m.id = r.message_id WHERE m.session_id = ? "
                     "ORDER BY r.created_at ASC, r.rowid ASC");
// Attachments are decoded from named rows, so a.* suffices here; reactions are decoded by
// position, which is why their statements spell out the columns.
const QString kAttachmentsOfSession
    = QStringLiteral("SELECT a.* FROM message_attachments a JOIN messages m ON m.id = a.message_id "
                     "WHERE m.session_id = ? ORDER BY a.created_at ASC, a.rowid ASC");
// For an arbitrary set of message ids, passed as the text of one JSON array that json_each
// expands, so one statement serves any number of ids without building a placeholder per id.
const QString kReactionsOfMessages = QStringLiteral("SELECT ") + kReactionColumns
    + QStringLiteral(" FROM reactions WHERE message_id IN (SELECT value FROM json_each(?)) "
                     "ORDER BY created_at ASC, rowid ASC");
const QString kAttachmentsOfMessages
    = QStringLiteral("SELECT * FROM message_attachments WHERE message_id IN (SELECT value FROM json_each(?)) "
                     "ORDER BY created_at ASC, rowid ASC");

// The roles travel as one JSON array parameter.
SQLiteValue roleList(const QList<MessageRole> &roles)
{
    // Each role's rawValue, the same text the role column stores, so json_each yields values
    // comparable with that column.
    QJsonArray raw;
    for (const MessageRole role : roles)
        raw.append(role.rawValue());
    return SQLiteValue::text(Json::compact(raw));
}

} // namespace

QList<Message> MessageRepository::fetchMessages(const QString &sessionId) const
{
    const SQLiteParams session {SQLiteValue::text(sessionId)};
    QList<Message> messages;
    // One transaction, so that the three statements read the same state of the database.
    db().transaction([&] {
        // rowid breaks ties between messages saved within the same second.
        const SQLiteTable table = db().queryTable(QStringLiteral("SELECT ") + kColumns
                + QStringLiteral(" FROM messages WHERE session_id = ? ORDER BY created_at ASC, rowid ASC"),
            session);
        // The session-wide child statements reuse the single session parameter, selecting children
        // through a join on messages.session_id instead of by id.
        messages = loadWithChildren(table, kReactionsOfSession, kAttachmentsOfSession, session);
    });
    return messages;
}

void MessageRepository::insert(const Message &message)
{
    // agentId is stored as NULL when absent; metadata is always text, "{}" at the least, never
    // NULL.
    db().execute(QStringLiteral(
                     "INSERT INTO messages (id, session_id, role, agent_id, content, metadata, created_at)\n"
                     "VALUES (?, ?, ?, ?, ?, ?, ?)"),
        {SQLiteValue::text(message.id), SQLiteValue::text(message.sessionId),
            SQLiteValue::text(message.role.rawValue()), SQLiteValue::optionalText(message.agentId),
            SQLiteValue::text(message.content), SQLiteValue::text(message.metadata.toJsonText()),
            SQLiteValue::text(message.createdAt)});
}

void MessageRepository::remove(const QString &id)
{
    db().execute(QStringLiteral("DELETE FROM messages WHERE id = ?"), {SQLiteValue::text(id)});
}

MessageRepository::Mark MessageRepository::mark(const QString &sessionId) const
{
    // created_at is limited to the session but the rowid is the table-wide maximum, so inserts
    // into any session move the mark; MAX over no rows yields NULL.
    const auto row = db().queryFirst(
        QStringLiteral("SELECT (SELECT MAX(created_at) FROM messages WHERE session_id = ?) AS created_at, "
                       "(SELECT MAX(rowid) FROM messages) AS last_rowid"),
        {SQLiteValue::text(sessionId)});
    Mark mark;
    if (row) {
        // NULL reads as empty text and 0, so a session with no messages gives an empty createdAt,
        // and an empty table a mark of rowid 0 after which every row counts as new.
        mark.createdAt = row->value(QStringLiteral("created_at")).asText().value_or(QString());
        mark.rowid = row->value(QStringLiteral("last_rowid")).asInteger().value_or(0);
    }
    return mark;
}

MessageRepository::MarkedMessages MessageRepository::fetchMessagesMarked(const QString &sessionId) const
{
    MarkedMessages result;
    db().transaction([&] {
        // The mark is taken before the messages inside the same transaction, so no row can land
        // between them and be both missed now and excluded later.
        result.mark = mark(sessionId);
        result.messages = fetchMessages(sessionId);
    });
    return result;
}

MessageRepository::MarkedMessages MessageRepository::fetchMessagesSince(
    const QString &sessionId, const Mark &since) const
{
    // Two disjoint index ranges: rows inserted since (rowid), and older rows stamped later than
    // the newest one then (session and created_at), which only a clock set back can produce.
    const QString sql = QStringLiteral("SELECT * FROM (SELECT ") + kColumns
        + QStringLiteral(", rowid AS seq FROM messages WHERE rowid > ?2 AND session_id = ?1 "
                         "UNION ALL SELECT ")
        + kColumns
        + QStringLiteral(", rowid AS seq FROM messages WHERE session_id = ?1 AND created_at > ?3 "
                         "AND rowid <= ?2) ORDER BY created_at ASC, seq ASC");
    // ?1 is the session, ?2 the old mark's rowid and ?3 its created_at, numbered so each is bound
    // once though used twice. With since.rowid 100, a session row of rowid 105 comes from the
    // first branch, and one of rowid 90 stamped later than since.createdAt from the second; rowid
    // <= ?2 keeps the branches disjoint, so no row appears twice.
    MarkedMessages result;
    db().transaction([&] {
        // The new mark is read inside the same transaction as the rows, so the next call resumes
        // exactly where this result ends.
        result.mark = mark(sessionId);
        const SQLiteTable table = db().queryTable(sql,
            {SQLiteValue::text(sessionId), SQLiteValue::integer(since.rowid), SQLiteValue::text(since.createdAt)});
        // The id-list form of loadWithChildren; the extra seq column is harmless because rows are
        // stepped by the table's own column count and decoding reads only the first seven.
        result.messages = loadWithChildren(table);
    });
    return result;
}

QList<Message> MessageRepository::search(const QString &sessionId, const QString &query) const
{
    const MessageSearchQuery search(query);
    if (search.isEmpty())
        return {};

    // Only placeholders go into the statement; the user's text is bound as values.
    QString sql = QStringLiteral("SELECT ") + kPrefixedColumns;
    SQLiteParams parameters;
    // With a match expression the full-text index picks candidates and every LIKE pattern must
    // also hold; when all terms need substring matching the expression is empty and the LIKE
    // filters alone narrow the session's rows.
    if (!search.matchExpression().isEmpty()) {
        sql += QStringLiteral(" FROM messages m\n"
                              "JOIN messages_fts fts ON m.rowid = fts.rowid\n"
                              "WHERE fts.messages_fts MATCH ? AND fts.session_id = ?");
        parameters = {SQLiteValue::text(search.matchExpression()), SQLiteValue::text(sessionId)};
    } else {
        sql += QStringLiteral(" FROM messages m\n"
                              "WHERE m.session_id = ?");
        parameters = {SQLiteValue::text(sessionId)};
    }
    for (const QString &pattern : search.likePatterns()) {
        // The backslash escape matches likePattern, which prefixes \, % and _ with a backslash so
        // they match literally.
        sql += QStringLiteral(" AND m.content LIKE ? ESCAPE '\\'");
        parameters.append(SQLiteValue::text(pattern));
    }
    sql += QStringLiteral("\nORDER BY m.created_at ASC, m.rowid ASC");
    QList<Message> messages;
    // Hits load their children through the id-list statements inside one transaction.
    db().transaction([&] { messages = loadWithChildren(db().queryTable(sql, parameters)); });
    return messages;
}

int MessageRepository::countConversationMessages(const QString &sessionId) const
{
    const auto row
        = db().queryFirst(QStringLiteral("SELECT COUNT(*) as count FROM messages WHERE session_id = ? "
                                         "AND role IN ('user', 'agent', 'autonomous')"),
            {SQLiteValue::text(sessionId)});
    return row ? int(Row::integer(*row, QStringLiteral("count"))) : 0;
}

QList<Message> MessageRepository::fetchRecentMessages(
    const QString &sessionId, int limit, const QList<MessageRole> &roles) const
{
    // A non-positive limit or no roles gives an empty list without touching the database.
    if (limit <= 0 || roles.isEmpty())
        return {};
    // Selecting newest first lets LIMIT keep the last messages; the loop then walks the rows
    // backwards, so for messages a, b, c and limit 2 SQL returns c, b and the list is b, c.
    const SQLiteTable table = db().queryTable(QStringLiteral("SELECT ") + kColumns
            + QStringLiteral(
                " FROM messages WHERE session_id = ? AND role IN (SELECT value FROM json_each(?)) "
                "ORDER BY created_at DESC, rowid DESC LIMIT ?"),
        {SQLiteValue::text(sessionId), roleList(roles), SQLiteValue::integer(limit)});
    QList<Message> messages;
    messages.reserve(table.rowCount());
    for (qsizetype r = table.rowCount() - 1; r >= 0; --r)
        messages.append(messageFromValues(&table.values.at(r * table.columns.size())));
    return messages;
}

int MessageRepository::countMessages(const QString &sessionId, const QList<MessageRole> &roles) const
{
    if (roles.isEmpty())
        return 0;
    const auto row
        = db().queryFirst(QStringLiteral("SELECT COUNT(*) AS count FROM messages WHERE session_id = ? "
                                         "AND role IN (SELECT value FROM json_each(?))"),
            {SQLiteValue::text(sessionId), roleList(roles)});
    return row ? int(Row::integer(*row, QStringLiteral("count"))) : 0;
}

QList<MessageRepository::CursorMessage> MessageRepository::fetchHistoryPage(const QString &sessionId,
    int limit, const std::optional<Cursor> &before, const std::optional<Cursor> &after,
    const std::optional<QString> &agentId) const
{
    if (limit <= 0)
        return {};
    QString sql = QStringLiteral("SELECT ") + kColumns
        + QStringLiteral(", rowid FROM messages WHERE session_id = ? "
                         "AND role NOT IN ('facilitator_internal', 'reaction')");
    SQLiteParams parameters {SQLiteValue::text(sessionId)};
    if (before) {
        // The row-value comparison orders by created_at and then rowid, like ORDER BY, so passing
        // a page's last cursor as `before` continues right after it without repeats or gaps even
        // among messages sharing a created_at.
        sql += QStringLiteral(" AND (created_at, rowid) < (?, ?)");
        parameters << SQLiteValue::text(before->createdAt) << SQLiteValue::integer(before->rowid);
    }
    if (after) {
        sql += QStringLiteral(" AND (created_at, rowid) > (?, ?)");
        parameters << SQLiteValue::text(after->createdAt) << SQLiteValue::integer(after->rowid);
    }
    if (agentId) {
        sql += QStringLiteral(" AND agent_id = ?");
        parameters << SQLiteValue::text(*agentId);
    }
    sql += QStringLiteral(" ORDER BY created_at DESC, rowid DESC LIMIT ?");
    parameters << SQLiteValue::integer(limit);
    const SQLiteTable table = db().queryTable(sql, parameters);
    const qsizetype width = table.columns.size();
    QList<CursorMessage> page;
    page.reserve(table.rowCount());
    for (qsizetype r = 0; r < table.rowCount(); ++r) {
        const SQLiteValue *values = &table.values.at(r * width);
        CursorMessage entry {messageFromValues(values), {}};
        // Index 6 is created_at in kColumns order, and width - 1 is the appended rowid.
        entry.cursor.createdAt = values[6].asText().value_or(QString());
        entry.cursor.rowid = values[width - 1].asInteger().value_or(0);
        page.append(std::move(entry));
    }
    return page;
}

Message MessageRepository::message(const SQLiteRow &row) const
{
    Message message = messageWithoutChildren(row);
    const SQLiteParams id {SQLiteValue::text(message.id)};
    // Each call runs two statements of its own, unlike the fixed three of loadWithChildren, and
    // returns children in the same created_at, rowid order.
    for (const SQLiteRow &child : db().query(kReactionsOfMessage, id))
        message.reactions.append(ReactionRepository::reaction(child));
    for (const SQLiteRow &child : db().query(kAttachmentsOfMessage, id))
        message.attachments.append(AttachmentRepository::fromRow(child));
    return message;
}

Message MessageRepository::messageWithoutChildren(const SQLiteRow &row)
{
    // Values gathered by name into kColumns order so a SQLiteRow from any column order shares
    // messageFromValues' decoding.
    const SQLiteValue values[] = {
        row.value(QStringLiteral("id")),
        row.value(QStringLiteral("session_id")),
        row.value(QStringLiteral("role")),
        row.value(QStringLiteral("agent_id")),
        row.value(QStringLiteral("content")),
        row.value(QStringLiteral("metadata")),
        row.value(QStringLiteral("created_at")),
    };
    return messageFromValues(values);
}

Message MessageRepository::messageFromValues(const SQLiteValue *values)
{
    Message message;
    // NULL metadata keeps the default; text that fails to parse, or has any mistyped known key,
    // also becomes empty metadata, losing every field of it.
    if (const auto metadata = values[5].asText())
        message.metadata = MessageMetadata::fromJsonText(*metadata).value_or(MessageMetadata {});
    message.id = values[0].asText().value_or(QString());
    message.sessionId = values[1].asText().value_or(QString());
    // A role text MessageRole does not know reads as System rather than failing the load.
    message.role
        = MessageRole::fromRawValue(values[2].asText().value_or(QString())).value_or(MessageRole::System);
    // agentId keeps NULL as an absent optional, mirroring how insert stores it.
    message.agentId = values[3].asText();
    message.content = values[4].asText().value_or(QString());
    message.createdAt = values[6].asText().value_or(QString());
    return message;
}

QList<Message> MessageRepository::loadWithChildren(const SQLiteTable &table) const
{
    // The hits' ids travel as one JSON array parameter, whatever their number.
    QJsonArray ids;
    // Column 0 is id in kColumns order; a non-text id adds an empty string to the list.
    for (qsizetype r = 0; r < table.rowCount(); ++r)
        ids.append(table.at(r, 0).asText().value_or(QString()));
    return loadWithChildren(
        table, kReactionsOfMessages, kAttachmentsOfMessages, {SQLiteValue::text(Json::compact(ids))});
}

QList<Message> MessageRepository::loadWithChildren(const SQLiteTable &table, const QString &reactionsSql,
    const QString &attachmentsSql, const SQLiteParams &childParameters) const
{
    const qsizetype count = table.rowCount();
    QList<Message> messages;
    // No messages means no child statements are run at all.
    if (count == 0)
        return messages;
    messages.reserve(count);
    QHash<QString, qsizetype> indexById;
    indexById.reserve(count);
    // indexById maps each id to its place in the list; for a repeated id the later row's place
    // wins.
    for (qsizetype r = 0; r < count; ++r) {
        messages.append(messageFromValues(&table.values.at(r * table.columns.size())));
        indexById.insert(messages.last().id, r);
    }

    const SQLiteTable reactions = db().queryTable(reactionsSql, childParameters);
    for (qsizetype r = 0; r < reactions.rowCount(); ++r) {
        Reaction child
            = ReactionRepository::reactionFromValues(&reactions.values.at(r * reactions.columns.size()));
        // A reaction whose message_id is not among the decoded messages is skipped; the rest are
        // appended in statement order, keeping each message's children oldest first.
        if (const auto it = indexById.constFind(child.messageId); it != indexById.cend())
            messages[*it].reactions.append(std::move(child));
    }
    const SQLiteTable attachments = db().queryTable(attachmentsSql, childParameters);
    for (qsizetype r = 0; r < attachments.rowCount(); ++r) {
        // Attachments are decoded from a named row, so the column order of a.* or * does not
        // matter here.
        MessageAttachment child = AttachmentRepository::fromRow(attachments.row(r));
        if (const auto it = indexById.constFind(child.messageId); it != indexById.cend())
            messages[*it].attachments.append(std::move(child));
    }
    return messages;
}

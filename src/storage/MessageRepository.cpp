#include "storage/MessageRepository.h"

#include "common/Json.h"
#include "storage/MessageSearchQuery.h"
#include "storage/ReactionRepository.h"

#include <QJsonArray>

namespace {

const QString kReactionsOfMessage
    = QStringLiteral("SELECT * FROM reactions WHERE message_id = ? ORDER BY created_at ASC, rowid ASC");
const QString kAttachmentsOfMessage
    = QStringLiteral("SELECT * FROM message_attachments WHERE message_id = ? ORDER BY created_at ASC, rowid ASC");

// The same orders as the per-message statements, so that grouping the rows by message gives
// each message exactly what its own query would.
const QString kReactionsOfMessages = QStringLiteral(
    "SELECT * FROM reactions WHERE message_id IN (SELECT value FROM json_each(?)) ORDER BY created_at ASC, rowid ASC");
const QString kAttachmentsOfMessages
    = QStringLiteral("SELECT * FROM message_attachments WHERE message_id IN (SELECT value FROM json_each(?)) "
                     "ORDER BY created_at ASC, rowid ASC");

} // namespace

QList<Message> MessageRepository::fetchMessages(const QString &sessionId) const
{
    // rowid breaks ties between messages saved within the same second.
    return loadWithChildren(db().query(
        QStringLiteral("SELECT * FROM messages WHERE session_id = ? ORDER BY created_at ASC, rowid ASC"),
        {SQLiteValue::text(sessionId)}));
}

void MessageRepository::insert(const Message &message) const
{
    db().execute(QStringLiteral("INSERT INTO messages (id, session_id, role, agent_id, content, metadata, created_at)\n"
                                "VALUES (?, ?, ?, ?, ?, ?, ?)"),
                 {SQLiteValue::text(message.id), SQLiteValue::text(message.sessionId),
                  SQLiteValue::text(message.role.rawValue()), SQLiteValue::optionalText(message.agentId),
                  SQLiteValue::text(message.content), SQLiteValue::text(message.metadata.toJsonText()),
                  SQLiteValue::text(message.createdAt)});
}

QList<Message> MessageRepository::search(const QString &sessionId, const QString &query) const
{
    const MessageSearchQuery search(query);
    if (search.isEmpty())
        return {};

    // Only placeholders go into the statement; the user's text is bound as values.
    QString sql;
    SQLiteParams parameters;
    if (!search.matchExpression().isEmpty()) {
        sql = QStringLiteral("SELECT m.* FROM messages m\n"
                             "JOIN messages_fts fts ON m.rowid = fts.rowid\n"
                             "WHERE fts.messages_fts MATCH ? AND fts.session_id = ?");
        parameters = {SQLiteValue::text(search.matchExpression()), SQLiteValue::text(sessionId)};
    } else {
        sql = QStringLiteral("SELECT m.* FROM messages m\n"
                             "WHERE m.session_id = ?");
        parameters = {SQLiteValue::text(sessionId)};
    }
    for (const QString &pattern : search.likePatterns()) {
        sql += QStringLiteral(" AND m.content LIKE ? ESCAPE '\\'");
        parameters.append(SQLiteValue::text(pattern));
    }
    sql += QStringLiteral("\nORDER BY m.created_at ASC, m.rowid ASC");
    return loadWithChildren(db().query(sql, parameters));
}

int MessageRepository::countConversationMessages(const QString &sessionId) const
{
    const auto row = db().queryFirst(QStringLiteral("SELECT COUNT(*) as count FROM messages WHERE session_id = ? "
                                                    "AND role IN ('user', 'agent', 'autonomous')"),
                                     {SQLiteValue::text(sessionId)});
    return row ? int(Row::integer(*row, QStringLiteral("count"))) : 0;
}

Message MessageRepository::message(const SQLiteRow &row) const
{
    Message message = messageWithoutChildren(row);
    const SQLiteParams id{SQLiteValue::text(message.id)};
    for (const SQLiteRow &child : db().query(kReactionsOfMessage, id))
        message.reactions.append(reaction(child));
    for (const SQLiteRow &child : db().query(kAttachmentsOfMessage, id))
        message.attachments.append(attachment(child));
    return message;
}

Message MessageRepository::messageWithoutChildren(const SQLiteRow &row)
{
    Message message;
    if (const auto metadata = Row::optionalText(row, QStringLiteral("metadata")))
        message.metadata = MessageMetadata::fromJsonText(*metadata).value_or(MessageMetadata{});
    message.id = Row::text(row, QStringLiteral("id"));
    message.sessionId = Row::text(row, QStringLiteral("session_id"));
    message.role = MessageRole::fromRawValue(Row::text(row, QStringLiteral("role"))).value_or(MessageRole::System);
    message.agentId = Row::optionalText(row, QStringLiteral("agent_id"));
    message.content = Row::text(row, QStringLiteral("content"));
    message.createdAt = Row::text(row, QStringLiteral("created_at"));
    return message;
}

Reaction MessageRepository::reaction(const SQLiteRow &row)
{
    return ReactionRepository::reaction(row);
}

MessageAttachment MessageRepository::attachment(const SQLiteRow &row)
{
    return MessageAttachment::fromRow(row);
}

QList<Message> MessageRepository::loadWithChildren(const QList<SQLiteRow> &rows) const
{
    QList<Message> messages;
    messages.reserve(rows.size());
    QHash<QString, qsizetype> indexById;
    indexById.reserve(rows.size());
    QJsonArray ids;
    for (const SQLiteRow &row : rows) {
        Message message = messageWithoutChildren(row);
        indexById.insert(message.id, messages.size());
        ids.append(message.id);
        messages.append(std::move(message));
    }
    if (messages.isEmpty())
        return messages;

    const SQLiteParams idList{SQLiteValue::text(Json::compact(ids))};
    for (const SQLiteRow &child : db().query(kReactionsOfMessages, idList)) {
        Reaction r = reaction(child);
        if (const auto it = indexById.constFind(r.messageId); it != indexById.cend())
            messages[*it].reactions.append(std::move(r));
    }
    for (const SQLiteRow &child : db().query(kAttachmentsOfMessages, idList)) {
        MessageAttachment a = attachment(child);
        if (const auto it = indexById.constFind(a.messageId); it != indexById.cend())
            messages[*it].attachments.append(std::move(a));
    }
    return messages;
}

#pragma once

#include "model/Message.h"
#include "storage/Repository.h"

#include <QList>

// Stores messages and reads them back with their reactions and attachments; counts and
// searches a session's messages. Writes only `messages` rows. Every operation throws
// DatabaseError; decoding a row falls back instead of failing.
//
// Messages come back oldest first, messages with the same created_at in insertion order. A
// load runs three statements in one transaction whatever the number of messages: the messages,
// then all their reactions, then all their attachments.
class MessageRepository : public Repository
{
public:
    using Repository::Repository;

    // The whole session, without limit.
    QList<Message> fetchMessages(const QString &sessionId) const;
    // Metadata is written as compact JSON ("{}" when nothing is set); reactions and attachments
    // are not written. The insert trigger indexes the content for search.
    void insert(const Message &message) const;
    // The session's messages that contain every blank-separated term of `query` (see
    // MessageSearchQuery); empty without touching the database for a blank query.
    QList<Message> search(const QString &sessionId, const QString &query) const;
    // User, agent and autonomous messages.
    int countConversationMessages(const QString &sessionId) const;
    // The session's last `limit` messages whose role is one of `roles`, oldest first in
    // fetchMessages' order, without reactions and attachments. One statement whatever the
    // session's size.
    QList<Message> fetchRecentMessages(
        const QString &sessionId, int limit, const QList<MessageRole> &roles) const;
    // The number of the session's messages whose role is one of `roles`.
    int countMessages(const QString &sessionId, const QList<MessageRole> &roles) const;

    // A message's place in fetchMessages' order.
    struct Cursor
    {
        QString createdAt;
        qint64 rowid = 0;
        bool operator==(const Cursor &) const = default;
    };
    struct CursorMessage
    {
        Message message; // without reactions and attachments
        Cursor cursor;
    };
    // One page of a session's conversation history, newest first: messages whose role is not
    // facilitator_internal or reaction, placed strictly before `before` (from the newest when
    // absent) and strictly after `after` (no lower bound when absent), only the agent's own
    // when `agentId` is given; at most `limit`. One statement whatever the session's size.
    QList<CursorMessage> fetchHistoryPage(const QString &sessionId, int limit,
        const std::optional<Cursor> &before, const std::optional<Cursor> &after = std::nullopt,
        const std::optional<QString> &agentId = std::nullopt) const;

    // One message from a `messages` row with its reactions and attachments loaded by two
    // queries of its own.
    Message message(const SQLiteRow &row) const;
    // The row's own fields only: unknown roles read as system, bad metadata as empty.
    static Message messageWithoutChildren(const SQLiteRow &row);
    // The same from the values of kColumns, in that order (for column-ordered results).
    static Message messageFromValues(const SQLiteValue *values);
    static constexpr char kColumns[] = "id, session_id, role, agent_id, content, metadata, created_at";

private:
    // Decodes `table` (kColumns) and attaches the reactions and attachments that the child
    // statements return, each given `childParameters`.
    QList<Message> loadWithChildren(const SQLiteTable &table, const QString &reactionsSql,
        const QString &attachmentsSql, const SQLiteParams &childParameters) const;
    QList<Message> loadWithChildren(const SQLiteTable &table) const;
};

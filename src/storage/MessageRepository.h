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
    void insert(const Message &message);
    // Deletes the row; its reactions and attachment rows cascade, the delete trigger drops its
    // search entry and process logs that named it keep a null link. An unknown id changes nothing.
    void remove(const QString &id);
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
    // Where a session's stored messages end at one moment: its newest created_at and the
    // highest rowid of the whole table. Every message stored later has a higher rowid or a
    // later created_at. Two index lookups whatever the table's size.
    struct Mark
    {
        QString createdAt; // empty: the session had no messages
        qint64 rowid = 0;
        bool operator==(const Mark &) const = default;
    };
    Mark mark(const QString &sessionId) const;
    // Messages read together with the mark where they end, in one transaction.
    struct MarkedMessages
    {
        QList<Message> messages;
        Mark mark;
    };
    // fetchMessages with the mark taken in the same transaction.
    MarkedMessages fetchMessagesMarked(const QString &sessionId) const;
    // The session's messages stored since `since` was taken, in fetchMessages' order with their
    // reactions and attachments, and the mark where they end. Reads only those rows: its cost
    // follows what was stored since, not the session's size. (A message stored later with an
    // older created_at comes back too, at its place in that order.)
    MarkedMessages fetchMessagesSince(const QString &sessionId, const Mark &since) const;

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

#pragma once

#include "storage/Message.h"
#include "storage/Repository.h"

#include <QList>

// Stores messages and reads them back with their reactions and attachments; counts and
// searches a session's messages. Writes only `messages` rows. Every operation throws
// DatabaseError; decoding a row falls back instead of failing.
//
// Messages come back oldest first, messages with the same created_at in insertion order. A
// load runs three statements whatever the number of messages: the messages, then all their
// reactions, then all their attachments.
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

    // One message from a `messages` row with its reactions and attachments loaded by two
    // queries of its own.
    Message message(const SQLiteRow &row) const;
    // The row's own fields only: unknown roles read as system, bad metadata as empty.
    static Message messageWithoutChildren(const SQLiteRow &row);
    static Reaction reaction(const SQLiteRow &row);
    static MessageAttachment attachment(const SQLiteRow &row);

private:
    QList<Message> loadWithChildren(const QList<SQLiteRow> &rows) const;
};

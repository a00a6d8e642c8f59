#pragma once

#include "model/Agent.h"
#include "model/Message.h"

#include <QHash>
#include <QList>
#include <QString>

class MessageRepository;

// The conversation history a turn sends: which messages count, and the two windows read from
// the database page by page (never the whole session).
namespace TurnHistory {

// A routing decision or reaction intent an agent wrote as its reply.
bool isStructuredReplyJSON(const QString &content);
// Not facilitator-internal or reaction, and not a structured reply.
bool isHistoryMessage(const Message &message);
QHash<QString, QString> memberNames(const QList<Agent> &members);

// Over a whole, oldest-first list of a session's messages (the reference the bounded reads
// below must equal).
QList<Message> conversationHistory(const QList<Message> &messages);
QString buildConversationContext(
    const QList<Message> &messages, int limit, const QList<Agent> &members, const QString &userName);
QString recentMessagesFromOthers(const QList<Message> &messages, const QString &agentId,
    const QString &prompt, const QList<Agent> &members, const QString &userName);
bool windowContainsPrompt(const QList<Message> &window, const QString &prompt);

// The same from the database.
// The last `limit` messages that are not facilitator-internal or reaction, oldest first.
QList<Message> recentConversation(const MessageRepository &messages, const QString &sessionId, int limit);
// The last `limit` history messages (isHistoryMessage), oldest first.
QList<Message> historyWindow(const MessageRepository &messages, const QString &sessionId, int limit);
QString formatWindow(const QList<Message> &window, const QList<Agent> &members, const QString &userName);
QString recentMessagesFromOthers(const MessageRepository &messages, const QString &sessionId,
    const QString &agentId, const QString &prompt, const QList<Agent> &members, const QString &userName);

} // namespace TurnHistory

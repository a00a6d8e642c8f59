#pragma once

#include "model/Agent.h"
#include "model/Message.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

class MessageRepository;

// The conversation history a turn sends: which messages count, and the two windows read from
// the database page by page (never the whole session).
namespace TurnHistory {

// How much of one message the history of a later turn carries. A message whose token estimate
// is over the session's context budget ("context.maxTokenEstimate") is cut to that estimate and
// marked, so one huge paste cannot make every later request of the session too large; the
// message the turn answers goes whole.
struct MessageBudget
{
    qint64 maxTokens = 0; // 0: no cut
    std::optional<QString> answered; // the content of the message this turn answers
};

inline constexpr char kTruncatedMarker[] = "…[truncated]";

// The longest start of `text` whose estimate stays within `maxTokens`, whole characters only,
// followed by the marker; `text` itself when it fits.
QString cutToTokens(const QString &text, qint64 maxTokens);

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
// `budget`: see MessageBudget; the last message whose content is `budget.answered` stays whole.
QString formatWindow(const QList<Message> &window, const QList<Agent> &members, const QString &userName,
    const MessageBudget &budget = {});
QString recentMessagesFromOthers(const MessageRepository &messages, const QString &sessionId,
    const QString &agentId, const QString &prompt, const QList<Agent> &members, const QString &userName,
    qint64 maxMessageTokens = 0);

} // namespace TurnHistory

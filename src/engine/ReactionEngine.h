#pragma once

#include "model/Agent.h"
#include "model/AutonomousIntent.h"
#include "model/Message.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AgentTurnRunner;
class Clock;
class DatabaseManager;
class EngineGuard;
class RandomSource;

// Lets a random subset of a session's agents react to a message with an emoji and say whether
// they want to speak. The chosen agents' turns run at once; each answer is handled on the GUI
// thread as it arrives (parse, save the emoji, tell the caller), one at a time.
class ReactionEngine : public std::enable_shared_from_this<ReactionEngine>
{
public:
    ReactionEngine(DatabaseManager &storage, std::shared_ptr<AgentTurnRunner> runner,
        std::shared_ptr<RandomSource> random, std::shared_ptr<Clock> clock,
        std::shared_ptr<EngineGuard> guard);

    // Agent id -> intent of every agent whose answer could be read, also without an emoji.
    // `onReactionsChanged` (may be empty) follows each saved reaction row. Returns after every
    // started turn has ended. Never throws. Create the engine with std::make_shared.
    QCoro::Task<QHash<QString, AutonomousIntent>> processReactions(
        QString sessionId, Message message, std::function<void()> onReactionsChanged);

    static const QSet<QString> &validEmojis();
    static QString emojiLine();
    static QString buildReactionPrompt(
        const Agent &agent, const Message &message, const QString &recentConversation);
    // One line per message: "[speaker] " and the first 300 characters, joined with "\n".
    static QString recentConversation(const QList<Message> &messages, const QList<Agent> &roster);
    static std::optional<AutonomousIntent> parseReactionResponse(const QString &answer);
    static std::optional<QJsonObject> extractJSONObject(const QString &text);

private:
    struct AgentResult
    {
        QString agentId;
        std::optional<AutonomousIntent> intent;
    };

    static QCoro::Task<QHash<QString, AutonomousIntent>> run(std::shared_ptr<ReactionEngine> self,
        QString sessionId, Message message, std::function<void()> onReactionsChanged);
    QCoro::Task<QHash<QString, AutonomousIntent>> react(
        QString sessionId, Message message, std::function<void()> onReactionsChanged);
    static QCoro::Task<AgentResult> runChild(std::shared_ptr<ReactionEngine> self, QString sessionId,
        Agent agent, QString prompt, Message message, std::function<void()> onReactionsChanged);
    bool isChosen(const Agent &agent);

    DatabaseManager &m_storage;
    std::shared_ptr<AgentTurnRunner> m_runner;
    std::shared_ptr<RandomSource> m_random;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<EngineGuard> m_guard;
};

#pragma once

#include "engine/AutonomousCandidate.h"
#include "model/ConversationStyle.h"
#include "model/Message.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AgentTurnRunner;
class Clock;
class DatabaseManager;
class EngineGuard;
class RandomSource;
class ReactionEngine;

// Turns the wishes to speak that reactions returned into unprompted turns: the most urgent
// volunteers, filtered by chance, role and a per-agent cooldown (on the monotonic clock),
// optionally approved by the facilitator; then the members react to the last new message,
// which may start a deeper level, up to "autonomous.maxRecursionDepth".
class AutonomousSpeaker : public std::enable_shared_from_this<AutonomousSpeaker>
{
public:
    AutonomousSpeaker(DatabaseManager &storage, std::shared_ptr<AgentTurnRunner> runner,
        std::shared_ptr<ReactionEngine> reactions, std::shared_ptr<RandomSource> random,
        std::shared_ptr<Clock> clock, std::shared_ptr<EngineGuard> guard);

    // Never throws. `onMessage` gets every message of an unprompted turn as the turn returns.
    // Create the speaker with std::make_shared.
    QCoro::Task<> processIntents(QString sessionId, Message triggerMessage,
        QHash<QString, AutonomousIntent> intents, std::optional<Agent> facilitator,
        std::function<void(const Message &message)> onMessage, int depth);

    static QString speakerPrompt(const Agent &agent, const Message &triggerMessage,
        const AutonomousIntent &intent, ConversationStyle style);
    static QString approvalPrompt(
        const QList<AutonomousCandidate> &candidates, const Message &triggerMessage);
    // The candidates the answer names (case-insensitively), in the given order; all of them
    // when the answer is not a JSON array of strings.
    static QList<AutonomousCandidate> parseFacilitatorApproval(
        const QString &answer, const QList<AutonomousCandidate> &candidates);

private:
    static QCoro::Task<> run(std::shared_ptr<AutonomousSpeaker> self, QString sessionId,
        Message triggerMessage, QHash<QString, AutonomousIntent> intents, std::optional<Agent> facilitator,
        std::function<void(const Message &message)> onMessage, int depth);
    // `mark`: where the round began among the user's stops; a later stop of the session ends it.
    QCoro::Task<> speak(QString sessionId, Message triggerMessage, QHash<QString, AutonomousIntent> intents,
        std::optional<Agent> facilitator, std::function<void(const Message &message)> onMessage, int depth,
        quint64 mark);
    QCoro::Task<QList<AutonomousCandidate>> requestFacilitatorApproval(
        QString sessionId, Agent facilitator, QList<AutonomousCandidate> candidates, Message triggerMessage);
    bool shouldSpeak(const AutonomousCandidate &candidate);

    DatabaseManager &m_storage;
    std::shared_ptr<AgentTurnRunner> m_runner;
    std::shared_ptr<ReactionEngine> m_reactions;
    std::shared_ptr<RandomSource> m_random;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<EngineGuard> m_guard;
    // "sessionId:agentId" -> monotonic time of the agent's last successful unprompted turn.
    QHash<QString, qint64> m_cooldowns;
};

#pragma once

#include "engine/TurnCallbacks.h"
#include "model/Agent.h"
#include "model/Message.h"
#include "model/RoutingDecision.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

class AgentTurnRunner;
class Clock;
class DatabaseManager;
class EngineGuard;
class RandomSource;
class Sleeper;
class ThinkingIndicators;

// Carries out a routing decision: who speaks, in which order, with which prompt, with a pause
// of 2000-5000 ms before every turn and the thinking callbacks around it. Turns are strictly
// sequential. Every thinking indicator opened here is ended before an operation returns,
// also when it ends early because the session is gone; after shutDown no callback is made.
class DecisionExecutor
{
public:
    DecisionExecutor(DatabaseManager &storage, std::shared_ptr<AgentTurnRunner> runner,
        std::shared_ptr<RandomSource> random, std::shared_ptr<Sleeper> sleeper, std::shared_ptr<Clock> clock,
        std::shared_ptr<EngineGuard> guard);

    // The messages the agents produced, in order (error notices are reported, not returned).
    // Throws EngineTaskEnded when the session is gone or the engine was shut down; nothing else.
    QCoro::Task<QList<Message>> executeDecision(QString sessionId, RoutingDecision decision,
        QList<Agent> roster, QString message, std::optional<QString> triggerMessageId,
        QStringList attachments, std::optional<QString> speakerName, TurnCallbacks callbacks);

    // Runs the agents that are neither muted nor on vacation one after another with the same
    // prompt; a failed turn posts a "[name] Error: ..." notice and the next agent goes on.
    // Throws EngineTaskEnded like executeDecision.
    QCoro::Task<QList<Message>> executeAgents(QString sessionId, QList<Agent> agents, QString message,
        std::optional<QString> triggerMessageId, QStringList attachments, std::optional<QString> speakerName,
        TurnCallbacks callbacks);

    // Saves (a failure is ignored) and reports a system notice that collects no reactions.
    void postSystemMessage(const QString &sessionId, const QString &content, const TurnCallbacks &callbacks);

    // 2000 ms plus a uniform draw from 0 to 3000 ms.
    std::chrono::milliseconds drawPause();

    static QString chainPrompt(const QString &previousOutput, const QString &message);
    static QString votePrompt(
        const QString &message, const QList<Message> &responses, const QList<Agent> &roster);
    static QString reviewPrompt(
        const QString &implementerName, const QString &target, const QString &message);

private:
    struct TurnOutcome
    {
        QList<Message> messages;
        std::optional<QString> failure;
        // The run was stopped: no reply and no failure to report.
        bool stopped = false;
    };

    // Pause, session check, thinking started, the turn, thinking ended.
    QCoro::Task<TurnOutcome> runTurn(QString sessionId, Agent agent, QString prompt,
        std::optional<QString> speakerName, std::optional<QString> triggerMessageId, QStringList attachments,
        ThinkingIndicators *indicators);
    QCoro::Task<QList<Message>> runAgents(QString sessionId, QList<Agent> agents, QString message,
        std::optional<QString> triggerMessageId, QStringList attachments, std::optional<QString> speakerName,
        ThinkingIndicators *indicators);
    QCoro::Task<QList<Message>> runDecision(QString sessionId, RoutingDecision decision, QList<Agent> roster,
        QString message, std::optional<QString> triggerMessageId, QStringList attachments,
        std::optional<QString> speakerName, ThinkingIndicators *indicators);
    QCoro::Task<> staggerThinking(QStringList agentIds, ThinkingIndicators *indicators);
    QCoro::Task<QList<Message>> executeChain(QString sessionId, RoutingDecision decision,
        QHash<QString, Agent> byId, QString message, std::optional<QString> triggerMessageId,
        QStringList attachments, std::optional<QString> speakerName, ThinkingIndicators *indicators);
    QCoro::Task<QList<Message>> executeVote(QString sessionId, QList<Agent> roster, QString message,
        std::optional<QString> triggerMessageId, QStringList attachments, std::optional<QString> speakerName,
        ThinkingIndicators *indicators);
    QCoro::Task<QList<Message>> executeReview(QString sessionId, RoutingDecision decision,
        QHash<QString, Agent> byId, QString message, std::optional<QString> triggerMessageId,
        QStringList attachments, std::optional<QString> speakerName, ThinkingIndicators *indicators);
    // Wraps an operation so that its open indicators are ended on every early end.
    QCoro::Task<QList<Message>> closingIndicators(
        QCoro::Task<QList<Message>> operation, ThinkingIndicators *indicators);

    Message systemMessage(const QString &sessionId, const QString &content) const;

    DatabaseManager &m_storage;
    std::shared_ptr<AgentTurnRunner> m_runner;
    std::shared_ptr<RandomSource> m_random;
    std::shared_ptr<Sleeper> m_sleeper;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<EngineGuard> m_guard;
};

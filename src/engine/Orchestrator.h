#pragma once

#include "engine/TurnCallbacks.h"
#include "model/Agent.h"
#include "model/Message.h"
#include "model/UserTurnOutcome.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class AgentTurnRunner;
class AutonomousSpeaker;
class Clock;
class ContextManager;
class DatabaseManager;
class DecisionExecutor;
class EngineGuard;
class FacilitatorRouter;
class FoundationModelConnector;
class RandomSource;
class ReactionEngine;
class Sleeper;

// Turns one user message into a multi-agent turn: saves and shows it, routes it (@mentions,
// the facilitator, the on-device model, else everybody), carries the decision out, then starts
// the background work that follows a turn (reactions to the user's message, the pace update,
// @mention follow-ups, reactions to the last reply and unprompted turns). Background tasks
// hold the engine objects they use, so dropping the orchestrator frees nothing they touch.
class Orchestrator : public QObject, public std::enable_shared_from_this<Orchestrator>
{
    Q_OBJECT

public:
    Orchestrator(DatabaseManager &storage, std::shared_ptr<AgentTurnRunner> runner,
        std::shared_ptr<FacilitatorRouter> router, std::shared_ptr<DecisionExecutor> executor,
        std::shared_ptr<ContextManager> contextManager, std::shared_ptr<ReactionEngine> reactions,
        std::shared_ptr<AutonomousSpeaker> speaker, std::shared_ptr<FoundationModelConnector> onDevice,
        std::shared_ptr<Clock> clock, std::shared_ptr<EngineGuard> guard);

    // The whole engine over one runner, wired as the application uses it.
    static std::shared_ptr<Orchestrator> create(DatabaseManager &storage,
        std::shared_ptr<AgentTurnRunner> runner, std::shared_ptr<FoundationModelConnector> onDevice,
        std::shared_ptr<RandomSource> random, std::shared_ptr<Sleeper> sleeper, std::shared_ptr<Clock> clock);

    // Returns once the routing decision has been carried out and the background tasks have
    // started; their messages arrive later through the same callbacks. The outcome says why the
    // user would otherwise see nothing: the message could not be stored, or routing failed and
    // the turn showed neither a reply nor an error notice. Never throws.
    QCoro::Task<UserTurnOutcome> processUserMessage(
        QString sessionId, QString content, QStringList attachments, TurnCallbacks callbacks);

    // Join and leave comments: the agents one after another with the same prompt. The replies
    // (error notices are reported, not returned); empty when the session is gone or the engine
    // shut down. Never throws.
    QCoro::Task<QList<Message>> executeAgents(QString sessionId, QList<Agent> agents, QString message,
        std::optional<QString> triggerMessageId, QStringList attachments, std::optional<QString> speakerName,
        TurnCallbacks callbacks);

    // Every engine coroutine (reactions and autonomous speaking included) ends at its next
    // resumption, with no callback, turn or write. Call before the processes are stopped.
    void shutDown();

    // The user stopped the session (every session when absent): what the engine was doing for
    // it ends at its next step and starts nothing more (no next turn, follow-up, reaction or
    // volunteer). The caller stops the running work itself.
    void stop(const std::optional<QString> &sessionId);

    int runningBackgroundTasks() const { return m_backgroundTasks; }

    std::shared_ptr<ReactionEngine> reactionEngine() const { return m_reactions; }
    std::shared_ptr<AutonomousSpeaker> autonomousSpeaker() const { return m_speaker; }

    // The agents that `text` addresses with "@" and their name (no word boundary), without
    // repeats; "@ファシリテーター" or "@Facilitator" puts the facilitator first.
    static QList<Agent> detectMentions(const QString &text, const QList<Agent> &agents);
    // Of those, the ones that answer when named: not the facilitator, not muted, not on vacation.
    // A message naming one of them is assigned to them without asking the facilitator.
    static QList<Agent> answeringMentions(const QString &text, const QList<Agent> &agents);

Q_SIGNALS:
    // The last running background task has ended.
    void backgroundTasksFinished();

private:
    static QCoro::Task<UserTurnOutcome> runPipeline(std::shared_ptr<Orchestrator> self, QString sessionId,
        QString content, QStringList attachments, TurnCallbacks callbacks);
    static QCoro::Task<QList<Message>> runAgents(std::shared_ptr<Orchestrator> self, QString sessionId,
        QList<Agent> agents, QString message, std::optional<QString> triggerMessageId,
        QStringList attachments, std::optional<QString> speakerName, TurnCallbacks callbacks);
    QCoro::Task<UserTurnOutcome> pipeline(
        QString sessionId, QString content, QStringList attachments, TurnCallbacks callbacks);

    // Counts the task while it runs; a task that ends early or fails ends quietly.
    void startBackground(QCoro::Task<> task, const QString &what);
    static QCoro::Task<> tracked(std::shared_ptr<Orchestrator> self, QCoro::Task<> task, QString what);

    static QCoro::Task<> reactToUserMessage(
        std::shared_ptr<Orchestrator> self, QString sessionId, Message message, TurnCallbacks callbacks);
    static QCoro::Task<> updateConversationPace(
        std::shared_ptr<Orchestrator> self, QString sessionId, TurnCallbacks callbacks);
    static QCoro::Task<> endOfTurnFollowUps(std::shared_ptr<Orchestrator> self, QString sessionId,
        QList<Message> produced, QList<Agent> roster, TurnCallbacks callbacks);
    QCoro::Task<> processMentions(
        QString sessionId, QList<Message> messages, QList<Agent> roster, int depth, TurnCallbacks callbacks);

    DatabaseManager &m_storage;
    std::shared_ptr<AgentTurnRunner> m_runner;
    std::shared_ptr<FacilitatorRouter> m_router;
    std::shared_ptr<DecisionExecutor> m_executor;
    std::shared_ptr<ContextManager> m_contextManager;
    std::shared_ptr<ReactionEngine> m_reactions;
    std::shared_ptr<AutonomousSpeaker> m_speaker;
    std::shared_ptr<FoundationModelConnector> m_onDevice;
    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<EngineGuard> m_guard;
    int m_backgroundTasks = 0;
};

/*
 * Adapts the orchestrator to the ChatEngine interface. Each coroutine forwards its arguments to
 * the orchestrator, its reaction engine or its autonomous speaker, with the chat callbacks turned
 * into turn callbacks. Stopping goes first to the orchestrator, then to the process manager, for
 * the runs of one session or of all sessions.
 */
#include "app/OrchestratorChatEngine.h"

#include "connectors/ProcessManager.h"
#include "engine/AutonomousSpeaker.h"
#include "engine/Orchestrator.h"
#include "engine/ReactionEngine.h"
#include "engine/TurnCallbacks.h"

namespace {

// Moves the message, thinking-started, thinking-ended and reactions-changed callables into a
// TurnCallbacks; the argument is taken by value so they can be moved rather than copied.
TurnCallbacks turnCallbacks(ChatCallbacks callbacks)
{
    TurnCallbacks turn;
    turn.onMessage = std::move(callbacks.onMessage);
    turn.onThinkingStarted = std::move(callbacks.onThinkingStarted);
    turn.onThinkingEnded = std::move(callbacks.onThinkingEnded);
    turn.onReactionsChanged = std::move(callbacks.onReactionsChanged);
    return turn;
}

} // namespace

OrchestratorChatEngine::OrchestratorChatEngine(
    std::shared_ptr<Orchestrator> orchestrator, ProcessManager &processes)
    : m_orchestrator(std::move(orchestrator))
    , m_processes(processes)
{
}

// Each call holds the engine object it awaits, so the adapter may go away meanwhile.

QCoro::Task<UserTurnOutcome> OrchestratorChatEngine::processUserMessage(
    QString sessionId, QString content, QStringList attachmentPaths, ChatCallbacks callbacks)
{
    // The copy in the coroutine frame keeps the orchestrator alive until its task completes, even
    // if this adapter and m_orchestrator are destroyed while it waits; the by-value parameters
    // keep the arguments alive the same way.
    const std::shared_ptr<Orchestrator> orchestrator = m_orchestrator;
    co_return co_await orchestrator->processUserMessage(std::move(sessionId), std::move(content),
        std::move(attachmentPaths), turnCallbacks(std::move(callbacks)));
}

QCoro::Task<QList<Message>> OrchestratorChatEngine::executeAgents(QString sessionId, QList<Agent> agents,
    QString prompt, std::optional<QString> triggerMessageId, QStringList attachments,
    std::optional<QString> speakerName, ChatCallbacks callbacks)
{
    const std::shared_ptr<Orchestrator> orchestrator = m_orchestrator;
    co_return co_await orchestrator->executeAgents(std::move(sessionId), std::move(agents), std::move(prompt),
        std::move(triggerMessageId), std::move(attachments), std::move(speakerName),
        turnCallbacks(std::move(callbacks)));
}

QCoro::Task<QHash<QString, AutonomousIntent>> OrchestratorChatEngine::processReactions(
    QString sessionId, Message message, std::function<void()> onReactionsChanged)
{
    // The reaction engine is held by its own shared pointer for the whole await, independent of
    // the adapter.
    const std::shared_ptr<ReactionEngine> reactions = m_orchestrator->reactionEngine();
    co_return co_await reactions->processReactions(
        std::move(sessionId), std::move(message), std::move(onReactionsChanged));
}

QCoro::Task<> OrchestratorChatEngine::processIntents(QString sessionId, Message trigger,
    QHash<QString, AutonomousIntent> intents, std::optional<Agent> facilitator,
    std::function<void(const Message &message)> onMessage, int depth)
{
    // Likewise holds the autonomous speaker for as long as processIntents runs.
    const std::shared_ptr<AutonomousSpeaker> speaker = m_orchestrator->autonomousSpeaker();
    co_await speaker->processIntents(std::move(sessionId), std::move(trigger), std::move(intents),
        std::move(facilitator), std::move(onMessage), depth);
}

// For session "s1", stops the orchestrator for it and cancels runs whose ids begin with "s1-",
// which leaves runs of "s10"; with no session, neither call gets a session or a prefix.
void OrchestratorChatEngine::stopRuns(const std::optional<QString> &sessionId)
{
    // The engine first, so that no turn starts when a stopped run's task resumes.
    m_orchestrator->stop(sessionId);
    // Every run id of a session begins with the session's id and a dash.
    m_processes.cancelAll(sessionId ? std::optional<QString>(*sessionId + QLatin1Char('-')) : std::nullopt);
}

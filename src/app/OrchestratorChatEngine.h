/*
 * Declares the application's ChatEngine, built on a shared orchestrator and a process manager,
 * both fixed at construction. The orchestrator is shared so that each running coroutine can hold
 * it. The process manager is held by reference and must outlive the engine.
 */
#pragma once

#include "app/ChatEngine.h"

#include <memory>

class Orchestrator;
class ProcessManager;

// The chat state's engine in the application: the orchestrator with its reaction engine and
// autonomous speaker, and the process manager for stopping runs.
class OrchestratorChatEngine final : public ChatEngine
{
public:
    OrchestratorChatEngine(std::shared_ptr<Orchestrator> orchestrator, ProcessManager &processes);

    QCoro::Task<UserTurnOutcome> processUserMessage(
        QString sessionId, QString content, QStringList attachmentPaths, ChatCallbacks callbacks) override;
    QCoro::Task<QList<Message>> executeAgents(QString sessionId, QList<Agent> agents, QString prompt,
        std::optional<QString> triggerMessageId, QStringList attachments, std::optional<QString> speakerName,
        ChatCallbacks callbacks) override;
    QCoro::Task<QHash<QString, AutonomousIntent>> processReactions(
        QString sessionId, Message message, std::function<void()> onReactionsChanged) override;
    QCoro::Task<> processIntents(QString sessionId, Message trigger, QHash<QString, AutonomousIntent> intents,
        std::optional<Agent> facilitator, std::function<void(const Message &message)> onMessage,
        int depth) override;
    void stopRuns(const std::optional<QString> &sessionId) override;

private:
    std::shared_ptr<Orchestrator> m_orchestrator;
    // Not owned; only stopRuns uses it.
    ProcessManager &m_processes;
};

#pragma once

#include "memory/RelatedAgent.h"
#include "runner/AgentTurnRunner.h"
#include "runner/RunnerLog.h"
#include "runner/SystemPromptBuilder.h"
#include "runner/TurnContext.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

class Clock;
class ConnectorMutex;
class DatabaseManager;
class MemoryService;
class MessageSender;
class OnDeviceModel;
class ProcessLauncher;
class SandboxManager;
class StoppableWork;
class WorkspaceManager;

// Runs one agent's turn in one session: gathers what the agent needs to know, composes its
// system prompt and prompt text, and hands the turn to its connector (a command-line tool, an
// HTTP API or the on-device model), then stores the reply. Lives on the GUI thread, made once
// with its collaborators; several turns may be in progress and interleave at their waits.
class AgentRunner final : public QObject, public AgentTurnRunner
{
    Q_OBJECT

public:
    struct Dependencies
    {
        DatabaseManager *storage = nullptr;
        MemoryService *memory = nullptr;
        ProcessLauncher *launcher = nullptr;
        MessageSender *sender = nullptr;
        ConnectorMutex *mutex = nullptr;
        SandboxManager *sandbox = nullptr;
        WorkspaceManager *workspace = nullptr;
        OnDeviceModel *onDeviceModel = nullptr;
        const Clock *clock = nullptr;
        // The agent work without a child process (API requests), so that stops reach it; when
        // absent, an API turn cannot be stopped.
        StoppableWork *work = nullptr;
    };

    AgentRunner(Dependencies dependencies, SystemPromptBuilder prompts, QObject *parent = nullptr);
    ~AgentRunner() override;

    QCoro::Task<QList<Message>> executeAgent(Agent agent, QString sessionId, QString prompt, MessageRole role,
        std::optional<QString> speakerName, std::optional<QString> triggerMessageId, QStringList attachments,
        std::optional<std::chrono::milliseconds> mutexTimeout) override;
    QCoro::Task<> ensureNotesFile(QString sessionId) override;
    AgentStatus status(const QString &agentId) const override;

    // Everything a command-line or on-device turn does before it reaches its connector
    // (steps up to the prompt text), without changing any status. Throws
    // AgentRunnerError::connectorNotFound and DatabaseError like executeAgent.
    QCoro::Task<TurnContext> prepareTurn(Agent agent, QString sessionId, QString prompt, MessageRole role,
        std::optional<QString> speakerName, std::optional<QString> triggerMessageId, QStringList attachments,
        std::optional<std::chrono::milliseconds> mutexTimeout);

    // The fingerprint last stored for the agent in the session; empty when none.
    QString lastSystemPromptHash(const QString &sessionId, const QString &agentId) const;

    const Dependencies &dependencies() const { return m_deps; }
    const SystemPromptBuilder &prompts() const { return m_prompts; }

    // Used by the turn paths.
    void setStatus(const QString &agentId, AgentStatus status);
    void storeFingerprint(const TurnContext &turn);

Q_SIGNALS:
    void agentStatusChanged(const QString &agentId, AgentStatus status);

private:
    // Session, members, settings, memories and the related-members hint (shared with the API
    // path, which sets `forAPI`).
    QCoro::Task<TurnContext> gatherContext(TurnContext turn, bool forAPI);
    void composeRelatedMembers(TurnContext &turn, const QList<RelatedAgent> &related);
    QString composePromptText(const TurnContext &turn) const;

    Dependencies m_deps;
    SystemPromptBuilder m_prompts;
    QHash<QString, AgentStatus> m_statuses;
    QHash<QString, QDateTime> m_recruitmentCooldowns;
    QHash<QString, QString> m_lastSystemPromptHashes;

    friend class APITurn;
};

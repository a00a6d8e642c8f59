/*
 * Runs one agent turn against an HTTP API model and stores its reply. It builds the system prompt
 * and a prompt text that carries the history, then takes the connector's mutex, keyed by the
 * connector's command. It records a running process log and sends through the runner's
 * MessageSender on an abortable network manager. Last, it takes memories out of the reply and
 * stores the message. Status moves through thinking, speaking and idle; the stop, failure and
 * success paths each set idle and release the mutex.
 */
#include "runner/APITurn.h"

#include "common/Clock.h"
#include "common/DeleteLater.h"
#include "common/Error.h"
#include "common/Id.h"
#include "common/Text.h"
#include "clients/AbortableNetwork.h"
#include "connectors/ConnectorMutex.h"
#include "connectors/StoppableWork.h"
#include "memory/MemoryExtractor.h"
#include "memory/MemoryService.h"
#include "runner/AgentRunner.h"
#include "runner/AgentRunnerError.h"
#include "runner/MemoryFeedback.h"
#include "runner/MessageSender.h"
#include "runner/TokenEstimate.h"
#include "runner/ToolOutput.h"
#include "runner/TurnHistory.h"
#include "runner/TurnText.h"

#include <QPointer>
#include "storage/DatabaseManager.h"
#include "storage/MessageRepository.h"
#include "storage/ProcessLogRepository.h"
#include "storage/SessionRepository.h"

namespace {

constexpr int kHistoryLimit = 30;
constexpr qsizetype kPreviewCharacters = 100000;

} // namespace

QCoro::Task<QList<Message>> APITurn::run(AgentRunner *runner, TurnContext turn)
{
    const AgentRunner::Dependencies &deps = runner->dependencies();
    DatabaseManager &storage = *deps.storage;
    const Agent &agent = turn.agent;

    SystemPromptInput input = turn.promptInput();
    // An API model reaches no folder, so the prompt names none.
    input.additionalDirectories.clear();
    input.includeMemorySections = true;
    const QString systemPrompt = runner->prompts().buildSystemPrompt(input);

    // History (a database error ends the turn before any status change).
    const QList<Message> window
        = TurnHistory::historyWindow(storage.messages(), turn.sessionId, kHistoryLimit);
    const QString context = TurnHistory::formatWindow(window, turn.members, turn.userName,
        TurnHistory::MessageBudget {turn.maxHistoryMessageTokens, turn.prompt});
    QString promptText = turn.prompt;
    // Stateless turns and an empty history send the bare prompt. If the window already holds this
    // prompt, the formatted history alone is sent; otherwise the prompt is appended. For speaker
    // Alice that gives the context, a blank line, then "[<short time>] [Alice] said: hi".
    if (!turn.isStateless() && !context.isEmpty()) {
        if (TurnHistory::windowContainsPrompt(window, turn.prompt))
            promptText = context;
        else if (turn.speakerName)
            promptText = context + QStringLiteral("\n\n[") + TurnText::shortTimestamp(deps.clock->now())
                + QStringLiteral("] [") + *turn.speakerName + QStringLiteral("] said: ") + turn.prompt;
        else
            promptText = context + QStringLiteral("\n\n") + turn.prompt;
    }

    // Thinking is shown before the mutex wait, which may take a while.
    runner->setStatus(agent.id, AgentStatus::thinking);

    const StopTicket &ticket = turn.stop;
    const QString key = turn.connector.command;
    ConnectorMutex::ReleaseAction release;
    // With a timeout, acquire can yield nothing; the turn then goes idle and throws before any
    // process log exists. Without a timeout it waits until the mutex is granted.
    if (turn.mutexTimeout) {
        const auto granted = co_await deps.mutex->acquire(key, *turn.mutexTimeout);
        if (!granted) {
            qCInfo(lcAgentRunner).noquote()
                << QStringLiteral("[ConnectorMutex] Timeout for %1 (%2 API), skipping").arg(agent.name, key);
            runner->setStatus(agent.id, AgentStatus::idle);
            throw AgentRunnerError::mutexTimeout(key);
        }
        release = *granted;
    } else {
        release = co_await deps.mutex->acquire(key);
    }
    // A stop during the wait ends the turn here, releasing the mutex it just got.
    if (ticket.isStopped()) {
        qCInfo(lcAgentRunner).noquote() << QStringLiteral("%1's turn was stopped before its request").arg(agent.name);
        runner->setStatus(agent.id, AgentStatus::idle);
        release();
        throw AgentRunnerError::stopped();
    }

    const QString model = ToolOutput::requestedModel(agent, turn.connector, QStringLiteral("default"));
    ProcessLog log;
    // An empty run id gets a generated one: session id, '-', agent id, '-api-', then the first 8
    // characters of a new id.
    log.id = turn.runId.isEmpty() ? turn.sessionId + QLatin1Char('-') + agent.id + QStringLiteral("-api-") + newId().left(8)
                                  : turn.runId;
    log.sessionId = turn.sessionId;
    log.agentId = agent.id;
    log.command = QStringLiteral("API:")
        + (turn.connector.apiConnectorType ? rawValue(*turn.connector.apiConnectorType)
                                           : QStringLiteral("unknown"));
    log.args = {QStringLiteral("model=") + model};
    log.status = ProcessStatus::running;
    log.startTime = TurnText::currentTimestamp(*deps.clock);
    log.role = turn.role.rawValue();
    const qint64 startMonotonic = deps.clock->monotonicMs();
    try {
        storage.processLogs().insert(log);
    } catch (const std::exception &error) {
        // The turn runs all the same; only the process monitor misses it.
        qCWarning(lcAgentRunner, "Failed to store the process log of %s: %s", qUtf8Printable(agent.name), error.what());
    }

    // Closes the log as failed or cancelled, with exit code -1 and the time since start, then
    // always sets idle and releases the mutex; a log write error is only logged.
    auto finishLog = [&](ProcessStatus status, const QString &detail) {
        ProcessLog closing = log;
        closing.status = status;
        if (!detail.isEmpty())
            closing.stderrPreview = detail;
        closing.endTime = TurnText::currentTimestamp(*deps.clock);
        closing.exitCode = -1;
        closing.executionMs = deps.clock->monotonicMs() - startMonotonic;
        try {
            storage.processLogs().finishRunning(closing);
        } catch (const std::exception &logError) {
            // The log stays "running" until the next start marks it cancelled.
            qCWarning(lcAgentRunner, "Failed to store the ended run's log: %s", logError.what());
        }
        runner->setStatus(agent.id, AgentStatus::idle);
        release();
    };
    auto finishFailed = [&](const std::exception &error) { finishLog(ProcessStatus::failed, Error::describe(error)); };

    // The request goes through a manager of its own, which a stop aborts at once: the server sees
    // the connection closed and the connector is free again.
    const std::unique_ptr<AbortableNetwork, DeleteLater> network(new AbortableNetwork);
    // The QPointer makes a stop that arrives after the manager is gone do nothing.
    ticket.onStop([aborted = QPointer<AbortableNetwork>(network.get())] {
        if (aborted)
            aborted->abortAll();
    });

    MessageConnectorOptions options;
    options.maxTokens = 4096;
    options.webSearchEnabled = agent.webSearchEnabled;
    options.network = network.get();
    runner->setStatus(agent.id, AgentStatus::speaking);
    APIMessageResult reply;
    // The error is held, not thrown, so the stop check below takes precedence over it.
    std::exception_ptr failure;
    try {
        reply = co_await deps.sender->send(turn.connector, promptText, systemPrompt, model, options);
    } catch (...) {
        failure = std::current_exception();
    }
    // A stopped turn neither answered nor failed, whatever the request did meanwhile.
    if (ticket.isStopped()) {
        finishLog(ProcessStatus::cancelled, QString());
        qCInfo(lcAgentRunner).noquote() << QStringLiteral("%1's request was stopped; no reply is stored").arg(agent.name);
        throw AgentRunnerError::stopped();
    }
    // Rethrown only to tell standard exceptions from the rest. A standard exception's description
    // becomes the log detail; any other is logged with none. Either way the original exception
    // propagates.
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception &error) {
            finishFailed(error);
            throw;
        } catch (...) {
            finishLog(ProcessStatus::failed, QString());
            throw;
        }
    }
    // Elapsed time runs from just before the log insert, so it covers the insert and the request.
    const qint64 elapsedMs = deps.clock->monotonicMs() - startMonotonic;

    // Memory blocks are taken out of the reply; if nothing else remains, a fixed text is stored so
    // the message has content.
    MemoryExtractor::Extraction extraction = MemoryExtractor::extract(reply.content);
    QString content = ToolOutput::boundedReply(extraction.text);
    if (Text::trimmed(content).isEmpty())
        content = QStringLiteral("（メモリー抽出のみを実行しました）");
    MemoryFeedback::resolveMemorySubjects(extraction.candidates, turn.members);
    // Subjects are resolved against the members every time, but candidates are saved only when the
    // turn asks for extraction.
    if (turn.extractMemories && !extraction.candidates.isEmpty())
        deps.memory->saveCandidates(agent, extraction.candidates, turn.sessionId, turn.triggerMessageId);
    if (turn.memoryEnabled && !turn.memories.isEmpty() && !Text::trimmed(content).isEmpty())
        MemoryFeedback::updateMemoryConfidences(storage, turn.memories, {content}, false);

    // Reported usage wins: 1200 input plus 300 output tokens gives 1500. Without usage, the stored
    // content is estimated.
    const qint64 tokenEstimate = reply.usage ? reply.usage->inputTokens + reply.usage->outputTokens
                                             : qint64(estimateTokens(content));

    Message message;
    message.id = newId();
    message.sessionId = turn.sessionId;
    message.role = turn.role;
    message.agentId = agent.id;
    message.content = content;
    message.metadata.executionTimeMs = elapsedMs;
    message.metadata.tokenEstimate = tokenEstimate;
    message.createdAt = TurnText::currentTimestamp(*deps.clock);
    // A failed message insert ends the turn as failed and rethrows.
    try {
        storage.messages().insert(message);
    } catch (const std::exception &error) {
        finishFailed(error);
        throw;
    }
    try {
        storage.sessions().touch(turn.sessionId);
    } catch (const std::exception &error) {
        // Only the session list's order misses this turn.
        qCDebug(lcAgentRunner, "Session activity time not updated: %s", error.what());
    }

    ProcessLog completed = log;
    completed.status = ProcessStatus::completed;
    completed.messageId = message.id;
    // The preview keeps the raw reply, memory blocks included, cut by graphemePrefix to 100000.
    completed.stdoutPreview = Text::graphemePrefix(reply.content, kPreviewCharacters);
    completed.endTime = TurnText::currentTimestamp(*deps.clock);
    completed.exitCode = 0;
    completed.tokenEstimate = tokenEstimate;
    completed.executionMs = elapsedMs;
    try {
        storage.processLogs().finishRunning(completed);
    } catch (const std::exception &error) {
        // The log stays "running" until the next start marks it cancelled; the reply is stored.
        qCWarning(lcAgentRunner, "Failed to store the completed run's log: %s", error.what());
    }
    // The success path releases here rather than through finishLog, which would mark the run
    // failed or cancelled.
    runner->setStatus(agent.id, AgentStatus::idle);
    release();
    co_return QList<Message> {message};
}

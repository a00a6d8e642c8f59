/*
 * Runs one turn on the on-device model: asks with the full prompt text and, when the error
 * mentions the context, asks once more with the shorter prompt, then stores the answer as a single
 * message and touches the session. Every exit, thrown or returned, first sets the agent back to
 * idle.
 */
#include "runner/OnDeviceTurn.h"

#include "clients/FoundationModelConnector.h"
#include "common/Clock.h"
#include "common/Error.h"
#include "common/Id.h"
#include "runner/AgentRunner.h"
#include "runner/TokenEstimate.h"
#include "runner/TurnText.h"
#include "storage/DatabaseManager.h"
#include "storage/MessageRepository.h"
#include "storage/SessionRepository.h"

namespace {

// Rethrows the captured error to inspect it; "Context window exceeded" counts, errors not derived
// from std::exception never do.
bool isContextOverflow(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        const QString text = Error::describe(e);
        return text.contains(QLatin1String("context")) || text.contains(QLatin1String("Context"));
    } catch (...) {
        return false;
    }
}

} // namespace

QCoro::Task<QList<Message>> OnDeviceTurn::run(AgentRunner *runner, TurnContext turn, QString instructions)
{
    const AgentRunner::Dependencies &deps = runner->dependencies();
    const qint64 startMonotonic = deps.clock->monotonicMs();
    FoundationModelConnector model(*deps.onDeviceModel);

    QString answer;
    // The error is kept and handled after the catch because C++ forbids co_await inside a handler,
    // and the retry must await.
    std::exception_ptr firstFailure;
    try {
        answer = co_await model.respond(turn.promptText, instructions);
    } catch (...) {
        firstFailure = std::current_exception();
    }
    if (firstFailure) {
        if (!isContextOverflow(firstFailure)) {
            // Without this the agent would stay busy after the failure propagates.
            runner->setStatus(turn.agent.id, AgentStatus::idle);
            std::rethrow_exception(firstFailure);
        }
        qCCritical(lcAgentRunner).noquote()
            << QStringLiteral("[AppleIntelligence] Context overflow, retrying with prompt only");
        try {
            // Second try with turn.prompt instead of turn.promptText; its error goes out
            // unchanged.
            answer = co_await model.respond(turn.prompt, instructions);
        } catch (...) {
            runner->setStatus(turn.agent.id, AgentStatus::idle);
            throw;
        }
    }
    // Measured on the monotonic clock, so it includes both attempts.
    const qint64 elapsedMs = deps.clock->monotonicMs() - startMonotonic;

    Message message;
    message.id = newId();
    message.sessionId = turn.sessionId;
    message.role = turn.role;
    message.agentId = turn.agent.id;
    message.content = answer;
    message.metadata.executionTimeMs = elapsedMs;
    message.metadata.tokenEstimate = estimateTokens(answer);
    message.createdAt = TurnText::currentTimestamp(*deps.clock);
    try {
        // A failed insert fails the turn, while a failed session touch below is only logged.
        deps.storage->messages().insert(message);
    } catch (const std::exception &) {
        runner->setStatus(turn.agent.id, AgentStatus::idle);
        throw;
    }
    try {
        deps.storage->sessions().touch(turn.sessionId);
    } catch (const std::exception &error) {
        // Only the session list's order misses this turn.
        qCDebug(lcAgentRunner, "Session activity time not updated: %s", error.what());
    }
    runner->setStatus(turn.agent.id, AgentStatus::idle);
    co_return QList<Message> {message};
}

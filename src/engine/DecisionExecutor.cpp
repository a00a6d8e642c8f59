/*
 * Runs the agents that a routing decision selects: assign, discuss, self, chain, vote or review.
 * executeDecision and executeAgents take a stop mark, wrap the callbacks in ThinkingIndicators and
 * await the work through closingIndicators. Every single agent turn goes through runTurn, which
 * pauses at random, checks the guard, runs the agent and returns failures in a TurnOutcome instead
 * of throwing them. Replies are forwarded to callbacks.message as each turn returns and are also
 * collected into the returned list.
 */
#include "engine/DecisionExecutor.h"

#include "common/Clock.h"
#include "common/Id.h"
#include "common/RandomSource.h"
#include "common/Sleeper.h"
#include "common/TimeFormat.h"
#include "engine/EngineErrors.h"
#include "engine/EngineGuard.h"
#include "engine/EngineLogging.h"
#include "engine/ThinkingIndicators.h"
#include "runner/AgentTurnRunner.h"
#include "storage/DatabaseError.h"
#include "storage/DatabaseManager.h"

#include <QHash>

namespace {

// Keeps the order of the ids, skips any id missing from byId, and repeats an agent whose id is
// listed twice; absent ids give an empty list.
QList<Agent> lookUp(const std::optional<QStringList> &ids, const QHash<QString, Agent> &byId)
{
    QList<Agent> agents;
    for (const QString &id : ids.value_or(QStringList())) {
        const auto found = byId.constFind(id);
        if (found != byId.constEnd())
            agents.append(*found);
    }
    return agents;
}

// Keeps the members who take part in a free discussion: the facilitator and muted or vacationing
// agents are left out.
QList<Agent> discussants(const QList<Agent> &roster)
{
    QList<Agent> agents;
    for (const Agent &agent : roster) {
        if (!agent.isFacilitator && !agent.isMuted && !agent.isOnVacation)
            agents.append(agent);
    }
    return agents;
}

void logFailure(const Agent &agent, const QString &failure)
{
    qCCritical(lcOrchestrator).noquote() << QStringLiteral("Agent %1 failed: %2").arg(agent.name, failure);
}

} // namespace

DecisionExecutor::DecisionExecutor(DatabaseManager &storage, std::shared_ptr<AgentTurnRunner> runner,
    std::shared_ptr<RandomSource> random, std::shared_ptr<Sleeper> sleeper, std::shared_ptr<Clock> clock,
    std::shared_ptr<EngineGuard> guard)
    : m_storage(storage)
    , m_runner(std::move(runner))
    , m_random(std::move(random))
    , m_sleeper(std::move(sleeper))
    , m_clock(std::move(clock))
    , m_guard(std::move(guard))
{
}

// The pause before each turn is 2000 ms plus a random draw, so a draw of 1250 gives 3250 ms.
std::chrono::milliseconds DecisionExecutor::drawPause()
{
    return std::chrono::milliseconds(2000 + m_random->bounded(0, 3000));
}

// In a chain previousOutput starts as the original message, so the first member gets the bare
// instructions; a later member whose predecessor echoed the message word for word does too.
QString DecisionExecutor::chainPrompt(const QString &previousOutput, const QString &message)
{
    if (previousOutput == message)
        return message;
    return QStringLiteral("Based on the previous member's output, execute your part of the task.\n\n"
                          "## Previous Member's Output\n")
        + previousOutput + QStringLiteral("\n\n## Original Instructions\n") + message;
}

// Each reply is headed by its author's name, found through its agent id in the roster; replies
// with no agent id, or an id not in the roster, are headed "Unknown".
QString DecisionExecutor::votePrompt(
    const QString &message, const QList<Message> &responses, const QList<Agent> &roster)
{
    QStringList entries;
    for (const Message &response : responses) {
        QString name = QStringLiteral("Unknown");
        if (response.agentId) {
            for (const Agent &agent : roster) {
                if (agent.id == *response.agentId) {
                    name = agent.name;
                    break;
                }
            }
        }
        entries.append(QStringLiteral("### ") + name + QStringLiteral("\n") + response.content);
    }
    return QStringLiteral(
               "Compare and evaluate the following responses, and select the best one. Explain your "
               "reasoning.\n\n## Original Question\n")
        + message + QStringLiteral("\n\n## Each Member's Response\n")
        + entries.join(QStringLiteral("\n\n---\n\n"));
}

QString DecisionExecutor::reviewPrompt(
    const QString &implementerName, const QString &target, const QString &message)
{
    return QStringLiteral("Please review the following response from ") + implementerName
        + QStringLiteral(".\n\n## Review Target\n") + target
        + QStringLiteral("\n\n## Original Question/Instruction\n") + message
        + QStringLiteral(
            "\n\n## Review Perspectives\n- Accuracy and completeness\n- Potential issues and risks\n- "
            "Improvement suggestions");
}

// The notice is built as a system message, flagged skipReactions, and stamped with the injected
// clock.
Message DecisionExecutor::systemMessage(const QString &sessionId, const QString &content) const
{
    Message notice;
    notice.id = newId();
    notice.sessionId = sessionId;
    notice.role = MessageRole::System;
    notice.content = content;
    notice.metadata.skipReactions = true;
    notice.createdAt = TimeFormat::toIso(m_clock->now());
    return notice;
}

// A storage failure is only logged, and the notice is forwarded to the callbacks either way.
void DecisionExecutor::postSystemMessage(
    const QString &sessionId, const QString &content, const TurnCallbacks &callbacks)
{
    const Message notice = systemMessage(sessionId, content);
    try {
        m_storage.messages().insert(notice);
    } catch (const DatabaseError &error) {
        // Shown all the same; only a later load misses it.
        qCWarning(lcOrchestrator, "Failed to store a system notice: %s", qUtf8Printable(error.description()));
    }
    callbacks.message(notice);
}

// If the task ends through EngineTaskEnded for any reason other than shutdown, every open
// indicator is closed before the exception is rethrown; other exceptions propagate without this
// cleanup.
QCoro::Task<QList<Message>> DecisionExecutor::closingIndicators(
    QCoro::Task<QList<Message>> operation, ThinkingIndicators *indicators)
{
    try {
        co_return co_await std::move(operation);
    } catch (const EngineTaskEnded &ended) {
        if (!ended.isShutDown())
            indicators->endAll();
        throw;
    }
}

QCoro::Task<QList<Message>> DecisionExecutor::executeDecision(QString sessionId, RoutingDecision decision,
    QList<Agent> roster, QString message, std::optional<QString> triggerMessageId, QStringList attachments,
    std::optional<QString> speakerName, TurnCallbacks callbacks)
{
    // A stop mark supplied by the caller is kept; otherwise one is taken now, and runTurn later
    // compares it with the session's stops.
    if (!callbacks.stopMark)
        callbacks.stopMark = m_guard->mark();
    // The indicators live in this frame and are only passed on by pointer, which stays valid
    // because the operation is awaited here before the frame ends.
    ThinkingIndicators indicators(std::move(callbacks));
    QCoro::Task<QList<Message>> operation = runDecision(
        sessionId, decision, roster, message, triggerMessageId, attachments, speakerName, &indicators);
    co_return co_await closingIndicators(std::move(operation), &indicators);
}

QCoro::Task<QList<Message>> DecisionExecutor::executeAgents(QString sessionId, QList<Agent> agents,
    QString message, std::optional<QString> triggerMessageId, QStringList attachments,
    std::optional<QString> speakerName, TurnCallbacks callbacks)
{
    if (!callbacks.stopMark)
        callbacks.stopMark = m_guard->mark();
    ThinkingIndicators indicators(std::move(callbacks));
    QCoro::Task<QList<Message>> operation
        = runAgents(sessionId, agents, message, triggerMessageId, attachments, speakerName, &indicators);
    co_return co_await closingIndicators(std::move(operation), &indicators);
}

// The guard checks follow the pause, so a session deleted or stopped during the wait ends the task
// before the agent shows as thinking. Runner exceptions become a stopped flag or a failure text,
// so one agent's failure does not end the whole decision.
QCoro::Task<DecisionExecutor::TurnOutcome> DecisionExecutor::runTurn(QString sessionId, Agent agent,
    QString prompt, std::optional<QString> speakerName, std::optional<QString> triggerMessageId,
    QStringList attachments, ThinkingIndicators *indicators)
{
    const std::chrono::milliseconds pause = drawPause();
    co_await m_sleeper->sleep(pause);
    m_guard->checkSession(sessionId);
    m_guard->checkStop(sessionId, indicators->callbacks().stopMark);
    indicators->start(agent.id);
    TurnOutcome outcome;
    try {
        outcome.messages = co_await m_runner->executeAgent(agent, sessionId, prompt, MessageRole::Agent,
            speakerName, triggerMessageId, attachments, std::nullopt);
    } catch (const std::exception &error) {
        if (isStoppedRun(error)) {
            outcome.stopped = true;
            qCInfo(lcOrchestrator).noquote() << QStringLiteral("%1's turn was stopped").arg(agent.name);
        } else {
            outcome.failure = Error::describe(error);
        }
    } catch (...) {
        outcome.failure = unknownErrorText();
    }
    // Only guard exceptions leave this method; they skip indicators->end, and closingIndicators
    // closes the indicators instead.
    m_guard->checkRunning();
    // A turn that failed because its session was deleted meanwhile ends the task quietly.
    if (outcome.failure)
        m_guard->checkSession(sessionId);
    indicators->end(agent.id);
    co_return outcome;
}

// Runs the agents one after another in list order, skipping muted or vacationing ones even when
// they were assigned explicitly. A failure is posted as a system notice, which reaches the
// callbacks but is not added to the returned list.
QCoro::Task<QList<Message>> DecisionExecutor::runAgents(QString sessionId, QList<Agent> agents,
    QString message, std::optional<QString> triggerMessageId, QStringList attachments,
    std::optional<QString> speakerName, ThinkingIndicators *indicators)
{
    QList<Message> result;
    for (const Agent &agent : agents) {
        if (agent.isMuted || agent.isOnVacation)
            continue;
        const TurnOutcome outcome = co_await runTurn(
            sessionId, agent, message, speakerName, triggerMessageId, attachments, indicators);
        for (const Message &reply : outcome.messages) {
            result.append(reply);
            qCDebug(lcOrchestrator).noquote() << QStringLiteral("executeAgents: %1 role=%2 %3 chars")
                                                     .arg(agent.name, reply.role.rawValue())
                                                     .arg(reply.content.size());
            indicators->callbacks().message(reply);
        }
        if (outcome.failure) {
            logFailure(agent, *outcome.failure);
            postSystemMessage(sessionId,
                QStringLiteral("[") + agent.name + QStringLiteral("] Error: ") + *outcome.failure,
                indicators->callbacks());
        }
        // A stopped turn with no replies is expected and is not logged; a failed turn is logged
        // both here and by logFailure.
        if (outcome.messages.isEmpty() && !outcome.stopped) {
            qCCritical(lcOrchestrator).noquote()
                << QStringLiteral("executeAgents: %1 returned empty (execution failed)").arg(agent.name);
        }
    }
    co_return result;
}

QCoro::Task<QList<Message>> DecisionExecutor::runDecision(QString sessionId, RoutingDecision decision,
    QList<Agent> roster, QString message, std::optional<QString> triggerMessageId, QStringList attachments,
    std::optional<QString> speakerName, ThinkingIndicators *indicators)
{
    // If two roster entries share an id, the later one replaces the earlier one.
    QHash<QString, Agent> byId;
    for (const Agent &agent : roster)
        byId.insert(agent.id, agent);
    const std::optional<Agent> facilitator = facilitatorOf(roster);

    switch (decision.action.value()) {
    case RoutingAction::Assign: {
        const QList<Agent> assignees = lookUp(decision.assignees, byId);
        // With no valid assignee the case breaks out of the switch and falls through to the
        // discussion below.
        if (!assignees.isEmpty()) {
            co_return co_await runAgents(
                sessionId, assignees, message, triggerMessageId, attachments, speakerName, indicators);
        }
        qCCritical(lcOrchestrator) << "No valid assignees found, falling back to discuss";
        break;
    }
    case RoutingAction::Discuss:
        break;
    // Self runs the facilitator alone; with no facilitator it also falls back to discussion.
    case RoutingAction::Self:
        if (facilitator) {
            const QList<Agent> alone {*facilitator};
            co_return co_await runAgents(
                sessionId, alone, message, triggerMessageId, attachments, speakerName, indicators);
        }
        qCCritical(lcOrchestrator) << "Self action but no facilitator; falling back to discuss";
        break;
    // Chain, vote and review return directly and never fall back to discussion, even when they
    // find nobody to run.
    case RoutingAction::Chain:
        co_return co_await executeChain(
            sessionId, decision, byId, message, triggerMessageId, attachments, speakerName, indicators);
    case RoutingAction::Vote:
        co_return co_await executeVote(
            sessionId, roster, message, triggerMessageId, attachments, speakerName, indicators);
    case RoutingAction::Review:
        co_return co_await executeReview(
            sessionId, decision, byId, message, triggerMessageId, attachments, speakerName, indicators);
    }
    // The shared tail for discuss and for the assign and self fallbacks.
    const QList<Agent> participants = discussants(roster);
    co_return co_await runAgents(
        sessionId, participants, message, triggerMessageId, attachments, speakerName, indicators);
}

// The first indicator starts at once and each later one after its own random pause. With ids a, b,
// c the order is: start a, pause, start b, pause, start c. Only checkRunning is consulted between
// them, not the stop mark.
QCoro::Task<> DecisionExecutor::staggerThinking(QStringList agentIds, ThinkingIndicators *indicators)
{
    for (qsizetype i = 0; i < agentIds.size(); ++i) {
        if (i > 0) {
            const std::chrono::milliseconds pause = drawPause();
            co_await m_sleeper->sleep(pause);
            m_guard->checkRunning();
        }
        indicators->start(agentIds.at(i));
    }
}

// Members run in the order of decision.chain, and each replies to the last message of the previous
// member with that member's output in its prompt. Only the first member gets the speaker name and
// the attachments; failures are logged but, unlike runAgents, not posted.
QCoro::Task<QList<Message>> DecisionExecutor::executeChain(QString sessionId, RoutingDecision decision,
    QHash<QString, Agent> byId, QString message, std::optional<QString> triggerMessageId,
    QStringList attachments, std::optional<QString> speakerName, ThinkingIndicators *indicators)
{
    const QList<Agent> members = lookUp(decision.chain, byId);
    QStringList ids;
    for (const Agent &member : members)
        ids.append(member.id);
    co_await staggerThinking(ids, indicators);

    QList<Message> result;
    QString previousOutput = message;
    std::optional<QString> previousId = triggerMessageId;
    bool first = true;
    for (const Agent &member : members) {
        // Named locals: GCC 12 destroys temporaries of a co_await expression twice.
        const QString prompt = chainPrompt(previousOutput, message);
        const std::optional<QString> speaker = first ? speakerName : std::nullopt;
        const QStringList files = first ? attachments : QStringList();
        const TurnOutcome outcome
            = co_await runTurn(sessionId, member, prompt, speaker, previousId, files, indicators);
        first = false;
        for (const Message &reply : outcome.messages) {
            result.append(reply);
            indicators->callbacks().message(reply);
        }
        // A member that produced nothing leaves the previous output and id in place, so the next
        // member builds on the last output that exists, or on the original message.
        if (!outcome.messages.isEmpty()) {
            previousOutput = outcome.messages.last().content;
            previousId = outcome.messages.last().id;
        }
        if (outcome.failure)
            logFailure(member, *outcome.failure);
    }
    co_return result;
}

// The facilitator is left out of the voting, but runAgents still skips muted or vacationing
// voters, so the votes can be empty even when this list is not.
QCoro::Task<QList<Message>> DecisionExecutor::executeVote(QString sessionId, QList<Agent> roster,
    QString message, std::optional<QString> triggerMessageId, QStringList attachments,
    std::optional<QString> speakerName, ThinkingIndicators *indicators)
{
    QList<Agent> voters;
    for (const Agent &agent : roster) {
        if (!agent.isFacilitator)
            voters.append(agent);
    }
    if (voters.isEmpty()) {
        qCCritical(lcOrchestrator) << "No voters available";
        co_return QList<Message>();
    }
    QList<Message> result = co_await runAgents(
        sessionId, voters, message, triggerMessageId, attachments, speakerName, indicators);
    const std::optional<Agent> facilitator = facilitatorOf(roster);
    // Without a facilitator, or with no votes to compare, the raw votes are the result.
    if (!facilitator || result.isEmpty())
        co_return result;

    // Every collected vote becomes one entry of the comparison, and the facilitator's verdict
    // replies to the last vote.
    const QString prompt = votePrompt(message, result, roster);
    const std::optional<QString> lastId = result.last().id;
    const QStringList none;
    const TurnOutcome outcome
        = co_await runTurn(sessionId, *facilitator, prompt, std::nullopt, lastId, none, indicators);
    for (const Message &reply : outcome.messages) {
        result.append(reply);
        indicators->callbacks().message(reply);
    }
    if (outcome.failure)
        logFailure(*facilitator, *outcome.failure);
    co_return result;
}

// Only the first assignee does the work, and any further assignees are ignored. Each reviewer then
// reviews the last message of that turn, in the order of decision.reviewers.
QCoro::Task<QList<Message>> DecisionExecutor::executeReview(QString sessionId, RoutingDecision decision,
    QHash<QString, Agent> byId, QString message, std::optional<QString> triggerMessageId,
    QStringList attachments, std::optional<QString> speakerName, ThinkingIndicators *indicators)
{
    const QStringList assignees = decision.assignees.value_or(QStringList());
    // An empty or unknown primary gives an empty result before any indicator is started.
    if (assignees.isEmpty() || !byId.contains(assignees.first())) {
        qCCritical(lcOrchestrator) << "No valid primary agent for review";
        co_return QList<Message>();
    }
    const Agent implementer = byId.value(assignees.first());
    const QList<Agent> reviewers = lookUp(decision.reviewers, byId);
    QStringList ids {implementer.id};
    for (const Agent &reviewer : reviewers)
        ids.append(reviewer.id);
    co_await staggerThinking(ids, indicators);

    QList<Message> result;
    const TurnOutcome work = co_await runTurn(
        sessionId, implementer, message, speakerName, triggerMessageId, attachments, indicators);
    for (const Message &reply : work.messages) {
        result.append(reply);
        indicators->callbacks().message(reply);
    }
    if (work.failure)
        logFailure(implementer, *work.failure);
    // With nothing to review, the reviewers' indicators, which staggerThinking already opened, are
    // closed here because no runTurn will end them.
    if (work.messages.isEmpty()) {
        for (const Agent &reviewer : reviewers) {
            if (indicators->isOpen(reviewer.id))
                indicators->end(reviewer.id);
        }
        co_return result;
    }

    // Only the last reply of the work is reviewed, and every review replies to that message's id.
    const Message target = work.messages.last();
    const QString prompt = reviewPrompt(implementer.name, target.content, message);
    for (const Agent &reviewer : reviewers) {
        const std::optional<QString> targetId = target.id;
        const QStringList none;
        const TurnOutcome review
            = co_await runTurn(sessionId, reviewer, prompt, std::nullopt, targetId, none, indicators);
        for (const Message &reply : review.messages) {
            result.append(reply);
            indicators->callbacks().message(reply);
        }
        if (review.failure)
            logFailure(reviewer, *review.failure);
    }
    co_return result;
}

/*
 * Stores and shows each user message, starts reactions to it in the background, and routes it: to
 * the members it @mentions, else through the facilitator router, else through the on-device model,
 * else to everyone. The decision executor then runs the resulting turn. The public entry points
 * hand a shared pointer to themselves into static wrappers that catch every exception, so callers
 * always get a value and the object outlives its suspended coroutines. After the turn, the pace
 * update and the follow-ups run detached through startBackground, which counts them and emits
 * backgroundTasksFinished when the count falls back to zero. The shared EngineGuard is checked
 * between steps, so shutDown or stop ends work at its next check, and the wrappers catch that as
 * EngineTaskEnded.
 */
#include "engine/Orchestrator.h"

#include "clients/FoundationModelConnector.h"
#include "common/Clock.h"
#include "common/Detach.h"
#include "common/Id.h"
#include "common/Text.h"
#include "common/TimeFormat.h"
#include "engine/AutonomousSpeaker.h"
#include "engine/ContextManager.h"
#include "engine/DecisionExecutor.h"
#include "engine/EngineErrors.h"
#include "engine/EngineGuard.h"
#include "engine/EngineLogging.h"
#include "engine/EngineSettings.h"
#include "engine/FacilitatorRouter.h"
#include "engine/ReactionEngine.h"
#include "runner/AgentTurnRunner.h"
#include "storage/DatabaseError.h"
#include "storage/DatabaseManager.h"

#include <QSet>

namespace {

// Agent @mentions are followed for depths 0, 1 and 2, three rounds in all. processMentions stops
// once depth exceeds this value, which is why its log reports the limit as this value plus one.
constexpr int kDeepestMention = 2;
// The pace is checked only when the count of user and agent messages is a multiple of this value,
// for example after the 3rd, 6th and 9th message.
constexpr qint64 kPaceCadence = 3;
// The largest number of recent user and agent messages handed to phase detection.
constexpr int kPaceWindow = 5;

// Gives the roster name for an optional agent id, taking the first match. It gives "Unknown" when
// the id is absent or no member has it.
QString nameOf(const std::optional<QString> &agentId, const QList<Agent> &roster)
{
    if (agentId) {
        for (const Agent &agent : roster) {
            if (agent.id == *agentId)
                return agent.name;
        }
    }
    return QStringLiteral("Unknown");
}

} // namespace

// Only stores its dependencies. Storage is held by reference, so the DatabaseManager must outlive
// this object and every background task that holds it.
Orchestrator::Orchestrator(DatabaseManager &storage, std::shared_ptr<AgentTurnRunner> runner,
    std::shared_ptr<FacilitatorRouter> router, std::shared_ptr<DecisionExecutor> executor,
    std::shared_ptr<ContextManager> contextManager, std::shared_ptr<ReactionEngine> reactions,
    std::shared_ptr<AutonomousSpeaker> speaker, std::shared_ptr<FoundationModelConnector> onDevice,
    std::shared_ptr<Clock> clock, std::shared_ptr<EngineGuard> guard)
    : m_storage(storage)
    , m_runner(std::move(runner))
    , m_router(std::move(router))
    , m_executor(std::move(executor))
    , m_contextManager(std::move(contextManager))
    , m_reactions(std::move(reactions))
    , m_speaker(std::move(speaker))
    , m_onDevice(std::move(onDevice))
    , m_clock(std::move(clock))
    , m_guard(std::move(guard))
{
}

// Builds one EngineGuard first and shares it with the router, executor, reaction engine, speaker
// and orchestrator, so one stop or shutdown reaches all of them. The same runner, random source,
// sleeper and clock are shared too, and the reaction engine is also handed to the autonomous
// speaker.
std::shared_ptr<Orchestrator> Orchestrator::create(DatabaseManager &storage,
    std::shared_ptr<AgentTurnRunner> runner, std::shared_ptr<FoundationModelConnector> onDevice,
    std::shared_ptr<RandomSource> random, std::shared_ptr<Sleeper> sleeper, std::shared_ptr<Clock> clock)
{
    auto guard = std::make_shared<EngineGuard>(storage);
    auto router = std::make_shared<FacilitatorRouter>(storage, runner, onDevice, sleeper, guard);
    auto executor = std::make_shared<DecisionExecutor>(storage, runner, random, sleeper, clock, guard);
    auto contextManager = std::make_shared<ContextManager>(onDevice);
    auto reactions = std::make_shared<ReactionEngine>(storage, runner, random, clock, guard);
    auto speaker = std::make_shared<AutonomousSpeaker>(storage, runner, reactions, random, clock, guard);
    return std::make_shared<Orchestrator>(
        storage, runner, router, executor, contextManager, reactions, speaker, onDevice, clock, guard);
}

// Delegates to the guard that the other components share, so all of their coroutines see the same
// shutdown state.
void Orchestrator::shutDown()
{
    m_guard->shutDown();
}

void Orchestrator::stop(const std::optional<QString> &sessionId)
{
    m_guard->stop(sessionId);
}

// Keeps the order of detectMentions' result. A facilitator mention is dropped here, so such a
// message still goes through the router.
QList<Agent> Orchestrator::answeringMentions(const QString &text, const QList<Agent> &agents)
{
    QList<Agent> answering;
    for (const Agent &agent : detectMentions(text, agents)) {
        if (!agent.isFacilitator && !agent.isMuted && !agent.isOnVacation)
            answering.append(agent);
    }
    return answering;
}

QList<Agent> Orchestrator::detectMentions(const QString &text, const QList<Agent> &agents)
{
    QList<Agent> mentioned;
    QSet<QString> ids;
    // The facilitator is added only when the text holds either alias and facilitatorOf finds one
    // in the list. Its id is recorded so that naming it again by "@name" adds no second copy.
    if (text.contains(QStringLiteral("@ファシリテーター")) || text.contains(QLatin1String("@Facilitator"))) {
        if (const std::optional<Agent> facilitator = facilitatorOf(agents)) {
            mentioned.append(*facilitator);
            ids.insert(facilitator->id);
        }
    }
    for (const Agent &agent : agents) {
        // This is a plain substring test. For example, the text "@Alice hi" matches both a member
        // named "Al" and one named "Alice".
        if (!ids.contains(agent.id) && text.contains(QLatin1Char('@') + agent.name)) {
            mentioned.append(agent);
            ids.insert(agent.id);
        }
    }
    return mentioned;
}

QCoro::Task<UserTurnOutcome> Orchestrator::processUserMessage(
    QString sessionId, QString content, QStringList attachments, TurnCallbacks callbacks)
{
    // shared_from_this requires the object to be owned by a shared_ptr, as create does; otherwise
    // it throws std::bad_weak_ptr.
    return runPipeline(shared_from_this(), std::move(sessionId), std::move(content), std::move(attachments),
        std::move(callbacks));
}

// Turns every exception into a default UserTurnOutcome. An early end is logged at debug level and
// any other failure at critical level.
QCoro::Task<UserTurnOutcome> Orchestrator::runPipeline(std::shared_ptr<Orchestrator> self, QString sessionId,
    QString content, QStringList attachments, TurnCallbacks callbacks)
{
    try {
        co_return co_await self->pipeline(sessionId, content, attachments, callbacks);
    } catch (const EngineTaskEnded &ended) {
        // Ended on purpose (shut down, session gone, run stopped): nothing is left to do.
        qCDebug(lcOrchestrator, "Task ended early: %s", ended.reasonText());
    } catch (const std::exception &error) {
        qCCritical(lcOrchestrator).noquote() << "Processing the user message failed:" << Error::describe(error);
    } catch (...) {
        qCCritical(lcOrchestrator) << "Processing the user message failed with an unknown error";
    }
    co_return UserTurnOutcome();
}

QCoro::Task<QList<Message>> Orchestrator::executeAgents(QString sessionId, QList<Agent> agents,
    QString message, std::optional<QString> triggerMessageId, QStringList attachments,
    std::optional<QString> speakerName, TurnCallbacks callbacks)
{
    return runAgents(shared_from_this(), std::move(sessionId), std::move(agents), std::move(message),
        std::move(triggerMessageId), std::move(attachments), std::move(speakerName), std::move(callbacks));
}

// Wraps executeAgents the same way. A stop mark is taken here when the caller brought none, so the
// executor's stop checks always have a mark to compare against.
QCoro::Task<QList<Message>> Orchestrator::runAgents(std::shared_ptr<Orchestrator> self, QString sessionId,
    QList<Agent> agents, QString message, std::optional<QString> triggerMessageId, QStringList attachments,
    std::optional<QString> speakerName, TurnCallbacks callbacks)
{
    try {
        self->m_guard->checkRunning();
        if (!callbacks.stopMark)
            callbacks.stopMark = self->m_guard->mark();
        co_return co_await self->m_executor->executeAgents(
            sessionId, agents, message, triggerMessageId, attachments, speakerName, callbacks);
    } catch (const EngineTaskEnded &ended) {
        // Ended on purpose (shut down, session gone, run stopped): nothing is left to do.
        qCDebug(lcOrchestrator, "Task ended early: %s", ended.reasonText());
    } catch (const std::exception &error) {
        qCCritical(lcOrchestrator).noquote() << "Running the agents failed:" << Error::describe(error);
    } catch (...) {
        qCCritical(lcOrchestrator) << "Running the agents failed with an unknown error";
    }
    co_return QList<Message>();
}

QCoro::Task<UserTurnOutcome> Orchestrator::pipeline(
    QString sessionId, QString content, QStringList attachments, TurnCallbacks callbacks)
{
    // Checked before anything is read or stored, so nothing is written after a shutdown.
    m_guard->checkRunning();
    if (!callbacks.stopMark)
        callbacks.stopMark = m_guard->mark();
    UserTurnOutcome outcome;
    std::optional<Session> session;
    // A read error and a missing session both end the turn before anything is saved. notStored
    // keeps the database error text when there was one, else the "Session not found" text.
    try {
        session = m_storage.sessions().getSession(sessionId);
    } catch (const DatabaseError &error) {
        qCCritical(lcOrchestrator, "Failed to read session %s: %s", qUtf8Printable(sessionId),
            qUtf8Printable(error.description()));
        outcome.notStored = error.description();
    }
    if (!session) {
        const QString missing = QStringLiteral("Session not found: %1").arg(sessionId);
        qCCritical(lcOrchestrator).noquote() << missing;
        if (!outcome.notStored)
            outcome.notStored = missing;
        co_return outcome;
    }
    // A snapshot of the roster: routing, execution and every follow-up of this turn use it, not
    // later changes.
    const QList<Agent> roster = session->agents;

    // The message is stored before it is shown. If the insert fails, nothing is shown and
    // outcome.notStored carries the error.
    Message userMessage;
    userMessage.id = newId();
    userMessage.sessionId = sessionId;
    userMessage.role = MessageRole::User;
    userMessage.content = content;
    userMessage.createdAt = TimeFormat::toIso(m_clock->now());
    try {
        m_storage.messages().insert(userMessage);
    } catch (const DatabaseError &error) {
        qCCritical(lcOrchestrator).noquote()
            << QStringLiteral("Failed to save user message: %1").arg(error.description());
        outcome.notStored = error.description();
        co_return outcome;
    }
    callbacks.message(userMessage);

    auto self = shared_from_this();
    // Reactions to the user's message run detached, alongside the routing below.
    startBackground(reactToUserMessage(self, sessionId, userMessage, callbacks), QStringLiteral("Reactions"));

    // Routing order is: answering mentions first, then the facilitator, then the on-device model
    // when available, else Discuss with everyone. For example, "@Bob thoughts?" with Bob unmuted
    // gives Assign [Bob] without asking the facilitator; if Bob is muted, mentioned is empty and
    // the facilitator routes instead.
    const QList<Agent> mentioned = answeringMentions(content, roster);
    const std::optional<Agent> facilitator = facilitatorOf(roster);
    RoutingDecision decision;
    bool onDeviceRoute = false;
    if (!mentioned.isEmpty()) {
        QStringList ids;
        QStringList names;
        for (const Agent &agent : mentioned) {
            ids.append(agent.id);
            names.append(agent.name);
        }
        decision.action = RoutingAction::Assign;
        decision.assignees = ids;
        // For example, the names Bob and Carol give the reason "@mention to Bob, Carol @mention".
        decision.reason
            = QStringLiteral("@mention to ") + names.join(QStringLiteral(", ")) + QStringLiteral(" @mention");
    } else if (facilitator) {
        decision = co_await m_router->routeWithFacilitator(
            sessionId, *facilitator, content, roster, session->purpose);
    } else if (m_onDevice && m_onDevice->isAvailable()) {
        decision = co_await m_router->routeWithOnDeviceModel(content, roster, session->purpose);
        // Remembered so that the note below is skipped and the speaker below is "Facilitator"
        // rather than a member's name.
        onDeviceRoute = true;
        qCInfo(lcOrchestrator).noquote()
            << QStringLiteral("No facilitator in session %1, on-device model routing: %2")
                   .arg(sessionId, decision.action.rawValue());
    } else {
        decision.action = RoutingAction::Discuss;
        decision.reason = QStringLiteral("No facilitator; all agents participate.");
    }
    // Stopped while the facilitator routed: nobody answers.
    m_guard->checkStop(sessionId, callbacks.stopMark);

    // A message to the assignees that is empty or only whitespace counts as no instructions.
    const bool hasInstructions
        = decision.messageToAssignees && !Text::trimmed(*decision.messageToAssignees).isEmpty();
    // The note is posted only when a facilitator in the roster routed the message and did not keep
    // it for itself. checkSession runs first so nothing is written for a removed session, and
    // skipReactions keeps the reaction engine from reacting to the note.
    if (hasInstructions && facilitator && !onDeviceRoute && mentioned.isEmpty()
        && decision.action != RoutingAction::Self) {
        m_guard->checkSession(sessionId);
        Message note;
        note.id = newId();
        note.sessionId = sessionId;
        note.role = MessageRole::System;
        note.content = *decision.messageToAssignees;
        note.metadata.skipReactions = true;
        note.createdAt = TimeFormat::toIso(m_clock->now());
        try {
            m_storage.messages().insert(note);
        } catch (const DatabaseError &error) {
            // Shown all the same; only a later load misses it.
            qCWarning(lcOrchestrator, "Failed to store the note to the assignees: %s",
                qUtf8Printable(error.description()));
        }
        callbacks.message(note);
    }

    // With instructions, the assignees get the facilitator's text, spoken by the facilitator's
    // name (or "Facilitator" for the on-device route). Otherwise they get the user's text, spoken
    // by the session's user name or "User".
    QString prompt = content;
    QString speaker = session->userName.isEmpty() ? QStringLiteral("User") : session->userName;
    if (hasInstructions) {
        prompt = *decision.messageToAssignees;
        speaker = onDeviceRoute ? QStringLiteral("Facilitator") : facilitator->name;
    }
    const std::optional<QString> triggerId = userMessage.id;
    const std::optional<QString> speakerName = speaker;
    // Counts what the turn shows (replies and error notices alike), so that a failed routing
    // followed by silence is not silent to the caller.
    TurnCallbacks counted = callbacks;
    // The counter is shared because the lambda is copied into counted and may be copied again.
    // Every copy increments the same count that is read after execution.
    auto shown = std::make_shared<int>(0);
    counted.onMessage = [shown, report = callbacks.onMessage](const Message &message) {
        ++*shown;
        if (report)
            report(message);
    };
    const QList<Message> produced = co_await m_executor->executeDecision(
        sessionId, decision, roster, prompt, triggerId, attachments, speakerName, counted);
    // A shutdown during execution ends the pipeline here, before the outcome is filled in or any
    // follow-up starts.
    m_guard->checkRunning();
    // Set only when routing failed and the turn showed nothing, not even an error notice reported
    // through onMessage.
    if (decision.failure && produced.isEmpty() && *shown == 0) {
        qCWarning(lcOrchestrator).noquote()
            << QStringLiteral("Nobody answered after routing failed: %1").arg(*decision.failure);
        outcome.routingFailure = decision.failure;
    }

    // The pace is updated only for sessions that have a facilitator and whose "pacing.enabled"
    // setting is true, which is the default.
    if (facilitator && EngineSettings::boolean(m_storage, QStringLiteral("pacing.enabled"), sessionId, true))
        startBackground(
            updateConversationPace(self, sessionId, callbacks), QStringLiteral("Conversation pace"));
    // Follow-ups always start. They get the produced replies and the roster snapshot.
    startBackground(
        endOfTurnFollowUps(self, sessionId, produced, roster, callbacks), QStringLiteral("Follow-ups"));
    qCInfo(lcOrchestrator).noquote()
        << QStringLiteral("Completed processing user message in session %1").arg(sessionId);
    co_return outcome;
}

void Orchestrator::startBackground(QCoro::Task<> task, const QString &what)
{
    // tracked holds a strong pointer to the orchestrator, so the counter and the signal stay valid
    // after the caller is gone. detach runs the task without anyone awaiting it.
    detach(tracked(shared_from_this(), std::move(task), what), lcOrchestrator(), what);
}

QCoro::Task<> Orchestrator::tracked(std::shared_ptr<Orchestrator> self, QCoro::Task<> task, QString what)
{
    // The increment and the decrement bracket the whole task, so a task that ends by exception is
    // still counted down.
    ++self->m_backgroundTasks;
    try {
        co_await std::move(task);
    } catch (const EngineTaskEnded &ended) {
        // Ended on purpose (shut down, session gone, run stopped): nothing is left to do.
        qCDebug(lcOrchestrator, "Task ended early: %s", ended.reasonText());
    } catch (const std::exception &error) {
        qCCritical(lcOrchestrator).noquote() << what << "failed:" << Error::describe(error);
    } catch (...) {
        qCCritical(lcOrchestrator).noquote() << what << "failed with an unknown error";
    }
    // When several tasks overlap, the signal is emitted once, when the last of them ends.
    if (--self->m_backgroundTasks == 0)
        Q_EMIT self->backgroundTasksFinished();
}

// Returns early when reactions are off for the session. The intents that processReactions returns
// are discarded here.
QCoro::Task<> Orchestrator::reactToUserMessage(
    std::shared_ptr<Orchestrator> self, QString sessionId, Message message, TurnCallbacks callbacks)
{
    if (!EngineSettings::boolean(self->m_storage, QStringLiteral("reactions.enabled"), sessionId, true))
        co_return;
    // Reactions to the user's own message never lead to unprompted speaking.
    co_await self->m_reactions->processReactions(sessionId, message, callbacks.onReactionsChanged);
}

QCoro::Task<> Orchestrator::updateConversationPace(
    std::shared_ptr<Orchestrator> self, QString sessionId, TurnCallbacks callbacks)
{
    // Only user and agent messages count, so system notes and other roles neither move the cadence
    // nor enter the window.
    const QList<MessageRole> conversation {MessageRole::User, MessageRole::Agent};
    qint64 count = 0;
    try {
        count = self->m_storage.messages().countMessages(sessionId, conversation);
    } catch (const DatabaseError &error) {
        // No pacing check this time: the style stays as it is.
        qCWarning(lcOrchestrator, "Failed to count messages for pacing: %s", qUtf8Printable(error.description()));
        co_return;
    }
    // For example, a count of 7 stops here and a count of 6 goes on.
    if (count % kPaceCadence != 0)
        co_return;
    // Asked before the session is loaded: without a model nothing below can change.
    if (!self->m_onDevice || !self->m_onDevice->isAvailable())
        co_return;
    std::optional<Session> session;
    try {
        session = self->m_storage.sessions().getSession(sessionId);
    } catch (const DatabaseError &error) {
        qCWarning(lcOrchestrator, "No pacing check, the session could not be read: %s",
            qUtf8Printable(error.description()));
    }
    if (!session)
        co_return;
    const ConversationStyle current = session->conversationStyle;

    // With 3 messages all of them, from 6 on the last 5 (the count is a multiple of 3).
    QList<Message> window;
    try {
        window = self->m_storage.messages().fetchRecentMessages(
            sessionId, int(std::min<qint64>(count, kPaceWindow)), conversation);
    } catch (const DatabaseError &error) {
        // An empty window classifies as nothing: the style stays.
        qCWarning(lcOrchestrator, "Failed to read the recent messages for pacing: %s",
            qUtf8Printable(error.description()));
    }
    // A result of nullopt, or a style equal to the current one, changes nothing.
    const std::optional<ConversationStyle> phase
        = co_await self->m_contextManager->detectPhase(current, window);
    // A stop that arrives during detection drops the change.
    self->m_guard->checkStop(sessionId, callbacks.stopMark);
    if (!phase || *phase == current)
        co_return;
    // Checked before writing, so a removed session is not updated.
    self->m_guard->checkSession(sessionId);
    try {
        self->m_storage.sessions().updateStyle(sessionId, *phase);
    } catch (const DatabaseError &error) {
        // The notice below still tells the members; the stored style stays the old one.
        qCWarning(lcOrchestrator, "Failed to store the conversation style: %s", qUtf8Printable(error.description()));
    }
    // The notes file is ensured before the notice is posted. The session is checked again because
    // it may be removed during this await.
    co_await self->m_runner->ensureNotesFile(sessionId);
    self->m_guard->checkSession(sessionId);
    // The notice reads "Conversation pace: " followed by the two display names with an arrow
    // between them, old style first.
    self->m_executor->postSystemMessage(sessionId,
        QStringLiteral("Conversation pace: ") + current.displayName() + QStringLiteral(" → ")
            + phase->displayName(),
        callbacks);
}

// The follow-ups run in order: @mentions in the produced replies, then reactions to the last
// reply, then unprompted turns from those reactions. A stop check comes before each stage. The
// "reactions.enabled" setting gates both of the later stages, and unprompted turns also need
// "autonomous.enabled".
QCoro::Task<> Orchestrator::endOfTurnFollowUps(std::shared_ptr<Orchestrator> self, QString sessionId,
    QList<Message> produced, QList<Agent> roster, TurnCallbacks callbacks)
{
    // Nothing follows a turn the user stopped.
    self->m_guard->checkStop(sessionId, callbacks.stopMark);
    co_await self->processMentions(sessionId, produced, roster, 0, callbacks);
    self->m_guard->checkStop(sessionId, callbacks.stopMark);
    if (!EngineSettings::boolean(self->m_storage, QStringLiteral("reactions.enabled"), sessionId, true))
        co_return;
    if (produced.isEmpty())
        co_return;
    // Only the last produced message is reacted to; earlier replies in the turn get no reactions
    // here.
    const Message last = produced.last();
    if (last.metadata.skipReactions.value_or(false))
        co_return;
    const QHash<QString, AutonomousIntent> intents
        = co_await self->m_reactions->processReactions(sessionId, last, callbacks.onReactionsChanged);
    self->m_guard->checkStop(sessionId, callbacks.stopMark);
    if (!EngineSettings::boolean(self->m_storage, QStringLiteral("autonomous.enabled"), sessionId, true))
        co_return;
    if (intents.isEmpty())
        co_return;
    // The facilitator comes from the roster snapshot, and the last argument, 0, is passed as
    // given.
    co_await self->m_speaker->processIntents(
        sessionId, last, intents, facilitatorOf(roster), callbacks.onMessage, 0);
    // Reactions are announced only while the engine is still running.
    self->m_guard->checkRunning();
    // The unprompted turns may have collected reactions of their own.
    callbacks.reactionsChanged();
}

// Depth-first: the answers to one message are followed fully before the next message of the batch
// is looked at.
QCoro::Task<> Orchestrator::processMentions(
    QString sessionId, QList<Message> messages, QList<Agent> roster, int depth, TurnCallbacks callbacks)
{
    // Depths 0 to 2 are processed. For example, A names B (depth 0), B's answer names C (depth 1),
    // C's answer names D (depth 2), and D's answer naming E reaches depth 3 and stops here.
    if (depth > kDeepestMention) {
        qCInfo(lcOrchestrator).noquote()
            << QStringLiteral("Agent @mention depth limit (%1) reached, stopping").arg(kDeepestMention + 1);
        co_return;
    }
    // Any member who wrote a message in this batch cannot be summoned by any message in it. For
    // example, if A and B both replied, A's "@B" is ignored.
    QSet<QString> authors;
    for (const Message &message : messages) {
        if (message.agentId)
            authors.insert(*message.agentId);
    }
    for (const Message &message : messages) {
        QList<Agent> candidates;
        for (const Agent &agent : roster) {
            if (!authors.contains(agent.id))
                candidates.append(agent);
        }
        // Unlike the routing of the user's message, muted and vacationing members and the
        // facilitator are not filtered out here.
        const QList<Agent> mentioned = detectMentions(message.content, candidates);
        if (mentioned.isEmpty())
            continue;
        // The mentioner's name becomes the speaker for the mentioned agents, and the mentioning
        // message's full text is their prompt.
        const QString mentioner = nameOf(message.agentId, roster);
        QStringList names;
        for (const Agent &agent : mentioned)
            names.append(agent.name);
        qCInfo(lcOrchestrator).noquote() << QStringLiteral("Agent %1 mentioned @%2 (depth %3)")
                                                .arg(mentioner, names.join(QStringLiteral(", ")))
                                                .arg(depth);
        const QStringList none;
        const std::optional<QString> speaker = mentioner;
        m_guard->checkStop(sessionId, callbacks.stopMark);
        const QList<Message> answers = co_await m_executor->executeAgents(
            sessionId, mentioned, message.content, std::nullopt, none, speaker, callbacks);
        m_guard->checkStop(sessionId, callbacks.stopMark);
        // Only non-empty answers are searched for further mentions, one level deeper.
        if (!answers.isEmpty())
            co_await processMentions(sessionId, answers, roster, depth + 1, callbacks);
    }
}

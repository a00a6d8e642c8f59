/*
 * Scripted ChatEngine for tests. processUserMessage stores the user's message, then replays the
 * next queued step list: it awaits the part before the first Return step and detaches the rest as
 * a background task. Hold steps and held executeAgents runs park their coroutine handles in
 * m_held. release() resumes the oldest handle through the event loop, or banks a credit that a
 * later hold spends without suspending. m_running counts replays and agent runs under way, so that
 * waitForIdle and the destructor can spin the event loop until they end.
 */
#include "support/FakeChatEngine.h"

#include "common/Detach.h"
#include "common/Id.h"
#include "common/TimeFormat.h"
#include "storage/DatabaseError.h"
#include "storage/DatabaseManager.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QScopeGuard>

namespace {

Q_LOGGING_CATEGORY(lcFakeEngine, "colloquin.FakeChatEngine")

// Runs the event loop until `done` holds or a few seconds have passed.
template<typename Done>
void spinUntil(Done done)
{
    // The 5000 ms deadline keeps a replay stuck on a hold from hanging the test. The 10 ms cap
    // lets timers and queued resumptions run between checks.
    const QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

FakeChatEngine::FakeChatEngine(DatabaseManager &storage)
    : m_storage(storage)
{
}

FakeChatEngine::~FakeChatEngine()
{
    // Held replays run to their end, so no suspended frame outlives the engine.
    m_credits += 1000;
    // std::exchange empties m_held before resuming, so a resumed replay that meets another hold
    // spends a credit instead of touching the vector being iterated.
    for (std::coroutine_handle<> handle : std::exchange(m_held, {}))
        handle.resume();
    // Lets sleeps and background replays still pending finish and lower m_running.
    spinUntil([this] { return m_running == 0; });
}

bool FakeChatEngine::Hold::await_ready() const noexcept
{
    // No credit: the replay suspends and await_suspend appends its handle to m_held.
    if (engine->m_credits == 0)
        return false;
    // A release that came before this hold is spent here, and the replay goes on without
    // suspending.
    --engine->m_credits;
    return true;
}

void FakeChatEngine::scriptUserMessage(QList<Step> steps)
{
    // Scripts are consumed first in, first out, one per processUserMessage.
    m_scripts.append(steps);
}

void FakeChatEngine::release()
{
    // Nothing waits, so the release is saved: release() followed later by a hold lets that hold
    // pass at once.
    if (m_held.empty()) {
        ++m_credits;
        return;
    }
    // The oldest held handle is resumed first.
    const std::coroutine_handle<> handle = m_held.front();
    m_held.erase(m_held.begin());
    // On a later turn, as the real engine resumes after an awaited reply.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
}

void FakeChatEngine::waitForIdle()
{
    spinUntil([this] { return m_running == 0; });
}

QList<FakeChatEngine::UserMessageCall> FakeChatEngine::userMessageCalls() const
{
    return m_userMessageCalls;
}

QList<FakeChatEngine::ExecuteAgentsCall> FakeChatEngine::executeAgentsCalls() const
{
    return m_executeAgentsCalls;
}

QList<QString> FakeChatEngine::reactionCalls() const
{
    return m_reactionCalls;
}

QList<QString> FakeChatEngine::intentCalls() const
{
    return m_intentCalls;
}

QList<std::optional<QString>> FakeChatEngine::stopCalls() const
{
    return m_stopCalls;
}

QCoro::Task<> FakeChatEngine::replay(QList<Step> steps, Message user, ChatCallbacks callbacks)
{
    ++m_running;
    // The guard lowers m_running on any exit from the coroutine, normal or by exception.
    const auto done = qScopeGuard([this] { --m_running; });
    for (const Step &step : steps) {
        // A positive delay sleeps on a timer, so later steps run on a later event-loop turn.
        if (step.delay.count() > 0)
            co_await QCoro::sleepFor(step.delay);
        switch (step.kind) {
        // Reports the same user message each time the step appears, so a script can report it
        // twice.
        case Step::Kind::ReportUser:
            callbacks.onMessage(user);
            ++m_reports;
            break;
        case Step::Kind::Report:
            // With store false, the message is reported without being stored.
            if (step.store)
                m_storage.messages().insert(step.message);
            callbacks.onMessage(step.message);
            ++m_reports;
            break;
        case Step::Kind::StoreOnly:
            m_storage.messages().insert(step.message);
            break;
        case Step::Kind::ThinkingStarted:
            callbacks.onThinkingStarted(step.agentId);
            break;
        case Step::Kind::ThinkingEnded:
            callbacks.onThinkingEnded(step.agentId);
            break;
        case Step::Kind::ReactionsChanged:
            callbacks.onReactionsChanged();
            break;
        case Step::Kind::Hold: {
            Hold hold {this};
            co_await hold;
            break;
        }
        // A Return step only marks the split in processUserMessage; the background part starts
        // with it, and here it does nothing.
        case Step::Kind::Return:
            break;
        }
    }
}

QCoro::Task<> FakeChatEngine::background(QList<Step> steps, Message user, ChatCallbacks callbacks)
{
    // Like the engine's follow-up work: starts on a later turn, after the call has returned.
    ++m_running;
    // Raised before the deferral, so waitForIdle counts this task even before its replay starts.
    const auto done = qScopeGuard([this] { --m_running; });
    // The zero-length sleep moves the replay to a later event-loop turn, after processUserMessage
    // has returned.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await replay(std::move(steps), std::move(user), std::move(callbacks));
}

QCoro::Task<UserTurnOutcome> FakeChatEngine::processUserMessage(
    QString sessionId, QString content, QStringList attachmentPaths, ChatCallbacks callbacks)
{
    Message user;
    user.id = newId();
    user.sessionId = sessionId;
    user.role = MessageRole::User;
    user.content = content;
    user.createdAt = TimeFormat::nowIso();
    UserTurnOutcome outcome;
    try {
        // A storage failure ends the call with its text in notStored, before any call is recorded
        // or any script is consumed.
        m_storage.messages().insert(user);
    } catch (const DatabaseError &error) {
        outcome.notStored = error.description();
        co_return outcome;
    }
    // The routing failure is used once, then cleared.
    outcome.routingFailure = std::exchange(nextRoutingFailure, std::nullopt);

    m_userMessageCalls.append({sessionId, content, attachmentPaths, user.id});
    const QList<Step> script = m_scripts.isEmpty() ? QList<Step> {Step::reportUser()} : m_scripts.takeFirst();
    // split defaults to the script size, so a script without Return runs entirely before the call
    // returns. For [reportUser, Return, report(m)], reportUser runs now and [Return, report(m)]
    // runs in the background.
    qsizetype split = script.size();
    for (qsizetype i = 0; i < script.size(); ++i) {
        if (script.at(i).kind == Step::Kind::Return) {
            split = i;
            break;
        }
    }
    const QList<Step> background = script.mid(split);
    co_await replay(script.mid(0, split), user, callbacks);
    if (!background.isEmpty())
        detach(this->background(background, user, callbacks), lcFakeEngine(), QStringLiteral("background replay"));
    co_return outcome;
}

QCoro::Task<QList<Message>> FakeChatEngine::executeAgents(QString sessionId, QList<Agent> agents,
    QString prompt, std::optional<QString> triggerMessageId, QStringList, std::optional<QString>,
    ChatCallbacks callbacks)
{
    // Recorded before any wait, so a held run already shows up in executeAgentsCalls.
    m_executeAgentsCalls.append({sessionId, agents, prompt, triggerMessageId});
    ++m_running;
    const auto done = qScopeGuard([this] { --m_running; });
    // With holdComments set, the run waits for release() or spends a credit. Otherwise it still
    // yields one event-loop turn before replying.
    if (holdComments) {
        Hold hold {this};
        co_await hold;
    } else {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    QList<Message> produced;
    for (const Agent &agent : agents) {
        // Muted or away agents are skipped entirely: no thinking callbacks and no row.
        if (agent.isMuted || agent.isOnVacation)
            continue;
        callbacks.onThinkingStarted(agent.id);
        Message reply;
        reply.id = newId();
        reply.sessionId = sessionId;
        reply.role = MessageRole::Agent;
        reply.agentId = agent.id;
        reply.content = agent.name + QStringLiteral(": comment");
        reply.createdAt = TimeFormat::nowIso();
        // The reply is stored before it is reported, as a Report step does by default.
        m_storage.messages().insert(reply);
        callbacks.onMessage(reply);
        callbacks.onThinkingEnded(agent.id);
        produced.append(reply);
    }
    co_return produced;
}

QCoro::Task<QHash<QString, AutonomousIntent>> FakeChatEngine::processReactions(
    QString, Message message, std::function<void()> onReactionsChanged)
{
    m_reactionCalls.append(message.id);
    // An empty callback is skipped; reactionIntents is returned as the test left it.
    if (onReactionsChanged)
        onReactionsChanged();
    co_return reactionIntents;
}

QCoro::Task<> FakeChatEngine::processIntents(QString, Message trigger, QHash<QString, AutonomousIntent>,
    std::optional<Agent>, std::function<void(const Message &message)> onMessage, int)
{
    m_intentCalls.append(trigger.id);
    ++m_running;
    const auto done = qScopeGuard([this] { --m_running; });
    // Yields one turn, so messages arrive after the caller has continued.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    // The same list is stored and reported again on every call.
    for (const Message &message : autonomousMessages) {
        m_storage.messages().insert(message);
        onMessage(message);
    }
}

void FakeChatEngine::stopRuns(const std::optional<QString> &sessionId)
{
    // Only records the session id, nullopt included; no replay or hold is stopped.
    m_stopCalls.append(sessionId);
}

/*
 * Stands in for the agent turn runner in tests. executeAgent records each call, then picks an
 * outcome from a queue kept per agent and role, from a test-supplied fallback, or from a default
 * numbered reply. It then stores reply rows, throws, or returns nothing. A held outcome parks the
 * coroutine on a Gate listed in m_gates. release and releaseAll open gates, which removes them
 * from the list and resumes the parked turn directly from the release call. Scripts, call records,
 * gates and the reply counter are plain members with no locking.
 */
#include "support/FakeAgentTurnRunner.h"

#include "common/Clock.h"
#include "common/Error.h"
#include "common/Id.h"
#include "common/TimeFormat.h"
#include "runner/AgentRunnerError.h"
#include "storage/DatabaseManager.h"

namespace {

class ScriptedTurnError final : public Error
{
public:
    explicit ScriptedTurnError(QString text)
        : m_text(std::move(text))
    {
    }
    QString description() const override { return m_text; }

private:
    QString m_text;
};

// Builds the m_scripts key: the agent id, a slash, then the role's raw value, so each agent has
// its own queue per role.
QString scriptKey(const QString &agentId, MessageRole role)
{
    return agentId + QLatin1Char('/') + role.rawValue();
}

} // namespace

FakeAgentTurnRunner::FakeAgentTurnRunner(DatabaseManager &storage, std::shared_ptr<Clock> clock)
    : m_storage(storage)
    , m_clock(std::move(clock))
{
}

void FakeAgentTurnRunner::script(const QString &agentId, MessageRole role, const Outcome &outcome)
{
    // Appending keeps earlier outcomes first; executeAgent consumes them front to back but never
    // removes the last one.
    m_scripts[scriptKey(agentId, role)].append(outcome);
}

QList<FakeAgentTurnRunner::Call> FakeAgentTurnRunner::calls(MessageRole role) const
{
    QList<Call> matching;
    for (const Call &call : m_calls) {
        if (call.role == role)
            matching.append(call);
    }
    return matching;
}

QStringList FakeAgentTurnRunner::callers(MessageRole role) const
{
    QStringList ids;
    for (const Call &call : calls(role))
        ids.append(call.agent.id);
    return ids;
}

int FakeAgentTurnRunner::heldTurns() const
{
    // open() removes a gate before setting it open, so this count matches the gates still listed.
    return int(std::count_if(m_gates.begin(), m_gates.end(), [](const auto &gate) { return !gate->open; }));
}

void FakeAgentTurnRunner::open(const std::shared_ptr<Gate> &gate)
{
    // Removal must come first: releaseAll loops until m_gates is empty, and a resumed turn that
    // holds again appends a new gate that must not be this one.
    m_gates.removeAll(gate);
    gate->open = true;
    // await_suspend sets the waiter right after the gate is listed, so resuming here runs the held
    // turn to its next suspension or its end before open returns.
    if (gate->waiter)
        gate->waiter.resume();
}

void FakeAgentTurnRunner::release(const QString &agentId)
{
    for (const std::shared_ptr<Gate> &gate : m_gates) {
        if (gate->agentId == agentId) {
            // The copy keeps the Gate alive while open() removes the list's pointer to it. Gates
            // are appended in hold order, so the first match is the agent's oldest held turn. An
            // agent with no held turn is ignored.
            open(std::shared_ptr<Gate>(gate));
            return;
        }
    }
}

void FakeAgentTurnRunner::releaseAll()
{
    // Opens from the front, so held turns finish in the order they were held.
    while (!m_gates.isEmpty())
        open(std::shared_ptr<Gate>(m_gates.first()));
}

QCoro::Task<QList<Message>> FakeAgentTurnRunner::executeAgent(Agent agent, QString sessionId, QString prompt,
    MessageRole role, std::optional<QString> speakerName, std::optional<QString> triggerMessageId,
    QStringList attachments, std::optional<std::chrono::milliseconds> mutexTimeout)
{
    // Recorded before the outcome is chosen, so calls() includes turns that are still held, throw
    // or stop.
    const Call call {
        agent, sessionId, prompt, role, speakerName, triggerMessageId, attachments, mutexTimeout};
    m_calls.append(call);

    Outcome outcome;
    // operator[] inserts an empty queue for an unscripted key, which then falls through to
    // fallback.
    QList<Outcome> &queue = m_scripts[scriptKey(agent.id, role)];
    if (!queue.isEmpty()) {
        // The last outcome is copied, not taken, so it repeats: scripting A then B gives A, B, B,
        // B and so on.
        outcome = queue.size() > 1 ? queue.takeFirst() : queue.first();
    } else if (fallback) {
        outcome = fallback(call);
    } else if (role == MessageRole::Agent || role == MessageRole::Autonomous) {
        // The counter is shared by all agents: an agent named "A" gets "A reply 1", and the next
        // default reply of any agent ends in 2. Other roles keep the default Nothing outcome.
        outcome = Outcome::reply(agent.name + QStringLiteral(" reply ") + QString::number(++m_replies));
    }

    // The hold comes before any storing or throwing, so a held Throw or Stopped outcome fails only
    // after release.
    if (outcome.hold) {
        auto gate = std::make_shared<Gate>();
        gate->agentId = agent.id;
        m_gates.append(gate);
        GateAwaiter awaiter {gate};
        co_await awaiter;
    }

    QList<Message> stored;
    switch (outcome.kind) {
    case Outcome::Kind::Nothing:
        break;
    case Outcome::Kind::Throw:
        // texts.value(0) yields an empty error text when a Throw outcome has no texts.
        throw ScriptedTurnError(outcome.texts.value(0));
    case Outcome::Kind::Stopped:
        throw AgentRunnerError::stopped();
    case Outcome::Kind::Reply:
        for (const QString &text : outcome.texts) {
            Message message;
            message.id = newId();
            message.sessionId = sessionId;
            message.role = role;
            message.agentId = agent.id;
            message.content = text;
            // Rows take the injected clock's time when one was given, else the current system
            // time.
            message.createdAt = m_clock ? TimeFormat::toIso(m_clock->now()) : TimeFormat::nowIso();
            m_storage.messages().insert(message); // a deleted session refuses the row and fails the turn
            stored.append(message);
        }
        break;
    }
    // Rows come back in text order; Nothing returns an empty list.
    co_return stored;
}

QCoro::Task<> FakeAgentTurnRunner::ensureNotesFile(QString sessionId)
{
    // Only records the session id; no file is created.
    ensuredNotesFiles.append(sessionId);
    co_return;
}

AgentStatus FakeAgentTurnRunner::status(const QString &) const
{
    // Reports idle for every agent, even while one of its turns is held.
    return AgentStatus::idle;
}

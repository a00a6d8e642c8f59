#pragma once

#include "runner/AgentTurnRunner.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <coroutine>
#include <functional>
#include <memory>

class Clock;
class DatabaseManager;

// A scripted runner. Per agent and role it replies (storing its messages as the runner does:
// one row per text, with the turn's role and the agent's id), throws an Error, ends as a
// stopped run, or returns nothing; it records every call and can hold a turn until the test releases it, so that
// turns finish in an order the test chooses.
class FakeAgentTurnRunner final : public AgentTurnRunner
{
public:
    struct Call
    {
        Agent agent;
        QString sessionId;
        QString prompt;
        MessageRole role = MessageRole::Agent;
        std::optional<QString> speakerName;
        std::optional<QString> triggerMessageId;
        QStringList attachments;
        std::optional<std::chrono::milliseconds> mutexTimeout;
    };

    struct Outcome
    {
        enum class Kind { Reply, Throw, Nothing, Stopped };
        Kind kind = Kind::Nothing;
        QStringList texts; // Reply: one stored message per text; Throw: texts[0] is the error text
        bool hold = false; // wait for release() before answering

        static Outcome reply(const QString &text) { return {Kind::Reply, {text}, false}; }
        static Outcome replies(const QStringList &texts) { return {Kind::Reply, texts, false}; }
        static Outcome fails(const QString &error) { return {Kind::Throw, {error}, false}; }
        static Outcome nothing() { return {Kind::Nothing, {}, false}; }
        // The run was stopped: AgentRunnerError::stopped, as the runner throws it.
        static Outcome stopped() { return {Kind::Stopped, {}, false}; }
        Outcome held() const
        {
            Outcome copy = *this;
            copy.hold = true;
            return copy;
        }
    };

    // Stored rows take their time from `clock` (the system clock when none is given).
    explicit FakeAgentTurnRunner(DatabaseManager &storage, std::shared_ptr<Clock> clock = nullptr);

    // Queues what the agent's next turn in this role does; the last queued outcome repeats.
    void script(const QString &agentId, MessageRole role, const Outcome &outcome);
    // What an unscripted turn does. By default agent and autonomous turns reply
    // "<name> reply <n>" and other roles return nothing.
    std::function<Outcome(const Call &call)> fallback;

    const QList<Call> &calls() const { return m_calls; }
    QList<Call> calls(MessageRole role) const;
    // Agent ids of the calls in this role, in call order.
    QStringList callers(MessageRole role) const;

    int heldTurns() const;
    // Lets the held turn of this agent (the oldest one) answer; the engine resumes at once.
    void release(const QString &agentId);
    void releaseAll();

    QStringList ensuredNotesFiles;

    QCoro::Task<QList<Message>> executeAgent(Agent agent, QString sessionId, QString prompt, MessageRole role,
        std::optional<QString> speakerName, std::optional<QString> triggerMessageId, QStringList attachments,
        std::optional<std::chrono::milliseconds> mutexTimeout) override;
    QCoro::Task<> ensureNotesFile(QString sessionId) override;
    AgentStatus status(const QString &agentId) const override;

private:
    struct Gate
    {
        QString agentId;
        bool open = false;
        std::coroutine_handle<> waiter;
    };
    struct GateAwaiter
    {
        std::shared_ptr<Gate> gate;
        bool await_ready() const noexcept { return gate->open; }
        void await_suspend(std::coroutine_handle<> waiter) noexcept { gate->waiter = waiter; }
        void await_resume() const noexcept { }
    };
    void open(const std::shared_ptr<Gate> &gate);

    DatabaseManager &m_storage;
    std::shared_ptr<Clock> m_clock;
    QHash<QString, QList<Outcome>> m_scripts; // key: agent id + "/" + role
    QList<Call> m_calls;
    QList<std::shared_ptr<Gate>> m_gates;
    int m_replies = 0;
};

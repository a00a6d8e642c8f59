/*
 * Test doubles for the runner: FakeLauncher stands in for ProcessLauncher and FakeSender for
 * MessageSender. Each records every call in a public list and answers from a queue filled by push,
 * taking one entry from the front per call, and returns a default-constructed result when the
 * queue is empty. Errors are queued as exception_ptr and rethrown from inside the coroutine. A
 * Hang entry keeps a spawn suspended until cancel names its id, and ScriptedError supplies errors
 * with fixed text.
 */
#pragma once

#include "common/Error.h"
#include "connectors/ProcessLauncher.h"
#include "runner/MessageSender.h"
#include "support/FakeOnDeviceModel.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <variant>

// A scripted failure with a description of the test's choosing.
class ScriptedError : public Error
{
public:
    explicit ScriptedError(QString text)
        : m_text(std::move(text))
    {
    }
    QString description() const override { return m_text; }

private:
    QString m_text;
};

// Records every spawn and answers from a script: a result, an error, or a run that lasts until
// it is cancelled. `during` runs in the child's place, in its folder, while it "runs".
class FakeLauncher final : public ProcessLauncher
{
public:
    struct Call
    {
        QString id;
        QString command;
        QStringList args;
        std::optional<QString> cwd;
        std::optional<Environment> env;
        std::optional<QByteArray> input;
    };
    // Runs until cancelled; then ends as stopped, with this on standard error.
    struct Hang
    {
        QString standardError;
    };
    using Outcome = std::variant<ProcessResult, std::exception_ptr, Hang>;

    // `during` is called with the recorded call before the outcome is applied, so a test can
    // create files or change state as the child would.
    void push(Outcome outcome, std::function<void(const Call &)> during = {})
    {
        m_script.push_back({std::move(outcome), std::move(during)});
    }
    void pushResult(
        int exitCode, QString out, QString err = {}, std::function<void(const Call &)> during = {})
    {
        ProcessResult result;
        result.exitCode = exitCode;
        result.standardOutput = std::move(out);
        result.standardError = std::move(err);
        push(result, std::move(during));
    }

    QCoro::Task<ProcessResult> spawn(QString id, QString command, QStringList args,
        std::optional<QString> cwd, std::optional<Environment> env, OutputCallback, OutputCallback,
        std::optional<QByteArray> input) override
    {
        // The call is recorded before anything can throw, so failing spawns appear in calls too;
        // the two output callbacks are unnamed and never invoked.
        const Call call {id, command, args, cwd, env, input};
        calls.append(call);
        // An empty script gives a default ProcessResult, so tests that queue nothing still get an
        // answer.
        Step step = m_script.empty() ? Step {ProcessResult {}, {}} : std::move(m_script.front());
        if (!m_script.empty())
            m_script.pop_front();
        if (step.during)
            step.during(call);
        if (std::holds_alternative<std::exception_ptr>(step.outcome))
            std::rethrow_exception(std::get<std::exception_ptr>(step.outcome));
        if (std::holds_alternative<Hang>(step.outcome)) {
            const QString lastWords = std::get<Hang>(step.outcome).standardError;
            // Runs until cancel() names it.
            m_hanging.insert(id);
            while (m_hanging.contains(id))
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
            ProcessResult stopped;
            // Exit code 15 with crashed and stopped both set, with the hang's text as standard
            // error, is what the caller sees for a cancelled run.
            stopped.exitCode = 15;
            stopped.crashed = true;
            stopped.stopped = true;
            stopped.standardError = lastWords;
            co_return stopped;
        }
        co_return std::get<ProcessResult>(step.outcome);
    }

    void cancel(const QString &id) override
    {
        cancelled.append(id);
        // Cancelling an id that is not hanging only records it; QSet::remove of a missing entry
        // does nothing.
        m_hanging.remove(id);
    }

    QList<Call> calls;
    QStringList cancelled;

private:
    struct Step
    {
        Outcome outcome;
        std::function<void(const Call &)> during;
    };
    std::deque<Step> m_script;
    QSet<QString> m_hanging;
};

// Records every request and answers from a script.
class FakeSender final : public MessageSender
{
public:
    struct Call
    {
        Connector connector;
        QString prompt;
        std::optional<QString> systemPrompt;
        QString model;
        MessageConnectorOptions options;
    };
    using Outcome = std::variant<APIMessageResult, std::exception_ptr>;

    void push(Outcome outcome) { m_script.push_back(std::move(outcome)); }
    void pushText(QString text) { push(APIMessageResult {std::move(text), std::nullopt}); }

    QCoro::Task<APIMessageResult> send(Connector connector, QString prompt,
        std::optional<QString> systemPrompt, QString model, MessageConnectorOptions options) override
    {
        // Recorded before the hold, so a test can see the first request while it is still waiting.
        calls.append({connector, prompt, systemPrompt, model, options});
        // The first call waits while `holdFirst` is set.
        if (calls.size() == 1) {
            while (holdFirst)
                co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        }
        // The outcome is taken only after any hold ends, so entries pushed while the first call
        // waited are still used by it.
        Outcome outcome = m_script.empty() ? Outcome(APIMessageResult {}) : std::move(m_script.front());
        if (!m_script.empty())
            m_script.pop_front();
        if (std::holds_alternative<std::exception_ptr>(outcome))
            std::rethrow_exception(std::get<std::exception_ptr>(outcome));
        co_return std::get<APIMessageResult>(outcome);
    }

    QList<Call> calls;
    bool holdFirst = false;

private:
    std::deque<Outcome> m_script;
};

#pragma once

#include "common/Error.h"
#include "platform/OnDeviceModel.h"

#include <QList>
#include <QPair>
#include <QStringList>

#include <deque>
#include <exception>
#include <variant>

// The failure a FakeOnDeviceModel throws when told to fail.
class FakeModelFailure : public Error
{
public:
    QString description() const override { return QStringLiteral("guardrail"); }
};

// An on-device model that answers from a script and records what each session was given.
// Each answer is the next entry of `script` (a text or an error to throw); with the script
// used up, `answer`, or FakeModelFailure when `fail` is set.
class FakeOnDeviceModel final : public OnDeviceModel
{
public:
    struct Call
    {
        QString prompt;
        std::optional<QString> instructions;
    };
    using Outcome = std::variant<QString, std::exception_ptr>;

    bool available = true;
    std::deque<Outcome> script;
    QString answer;
    bool fail = false;
    // Every prompt with its session's instructions, in order.
    QList<Call> calls;
    // (instructions, prompts so far) of every call, in order.
    QList<QPair<std::optional<QString>, QStringList>> seen;

    bool isAvailable() const override { return available; }
    std::unique_ptr<OnDeviceModelSession> makeSession(std::optional<QString> instructions) override
    {
        return std::make_unique<Session>(this, std::move(instructions));
    }

private:
    class Session final : public OnDeviceModelSession
    {
    public:
        Session(FakeOnDeviceModel *model, std::optional<QString> instructions)
            : m_model(model)
            , m_instructions(std::move(instructions))
        {
        }
        QCoro::Task<QString> respond(QString prompt) override
        {
            m_prompts.append(prompt);
            m_model->calls.append({prompt, m_instructions});
            m_model->seen.append({m_instructions, m_prompts});
            if (!m_model->script.empty()) {
                Outcome outcome = std::move(m_model->script.front());
                m_model->script.pop_front();
                if (std::holds_alternative<std::exception_ptr>(outcome))
                    std::rethrow_exception(std::get<std::exception_ptr>(outcome));
                co_return std::get<QString>(outcome);
            }
            if (m_model->fail)
                throw FakeModelFailure();
            co_return m_model->answer;
        }

    private:
        FakeOnDeviceModel *m_model;
        std::optional<QString> m_instructions;
        QStringList m_prompts;
    };
};

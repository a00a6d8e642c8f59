#pragma once

#include "common/Error.h"
#include "platform/OnDeviceModel.h"

#include <QList>
#include <QPair>
#include <QStringList>

// The failure a FakeOnDeviceModel throws when told to fail.
class FakeModelFailure : public Error
{
public:
    QString description() const override { return QStringLiteral("guardrail"); }
};

// An on-device model that reports itself available, answers from a script and records what
// each session was given.
class FakeOnDeviceModel final : public OnDeviceModel
{
public:
    struct Session final : OnDeviceModelSession
    {
        FakeOnDeviceModel *owner = nullptr;
        std::optional<QString> instructions;
        QStringList prompts;

        QCoro::Task<QString> respond(QString prompt) override
        {
            prompts.append(prompt);
            owner->seen.append({instructions, prompts});
            if (owner->fail)
                throw FakeModelFailure();
            co_return owner->answer;
        }
    };

    QString answer;
    bool fail = false;
    // (instructions, prompts so far) of every call, in order.
    QList<QPair<std::optional<QString>, QStringList>> seen;

    bool isAvailable() const override { return true; }
    std::unique_ptr<OnDeviceModelSession> makeSession(std::optional<QString> instructions) override
    {
        auto session = std::make_unique<Session>();
        session->owner = this;
        session->instructions = std::move(instructions);
        return session;
    }
};

#pragma once

#include "runner/AgentTurnRunner.h"

// A runner for screens that never start a turn: every turn answers nothing and every agent is
// idle.
class QuietTurnRunner final : public AgentTurnRunner
{
public:
    QCoro::Task<QList<Message>> executeAgent(Agent, QString, QString, MessageRole, std::optional<QString>,
        std::optional<QString>, QStringList, std::optional<std::chrono::milliseconds>) override
    {
        co_return {};
    }
    QCoro::Task<> ensureNotesFile(QString) override { co_return; }
    AgentStatus status(const QString &) const override { return AgentStatus::idle; }
};

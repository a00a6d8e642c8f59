#pragma once

// The chat view model's engine and runner for benchmarks that only load and show a session:
// nothing they do reaches either.

#include "app/ChatEngine.h"
#include "runner/AgentTurnRunner.h"

class IdleEngine final : public ChatEngine
{
public:
    QCoro::Task<> processUserMessage(QString, QString, QStringList, ChatCallbacks) override { co_return; }
    QCoro::Task<QList<Message>> executeAgents(QString, QList<Agent>, QString, std::optional<QString>,
        QStringList, std::optional<QString>, ChatCallbacks) override
    {
        co_return QList<Message>();
    }
    QCoro::Task<QHash<QString, AutonomousIntent>> processReactions(
        QString, Message, std::function<void()>) override
    {
        co_return QHash<QString, AutonomousIntent>();
    }
    QCoro::Task<> processIntents(QString, Message, QHash<QString, AutonomousIntent>, std::optional<Agent>,
        std::function<void(const Message &)>, int) override
    {
        co_return;
    }
    void stopRuns(const std::optional<QString> &) override { }
};

class IdleRunner final : public AgentTurnRunner
{
public:
    QCoro::Task<QList<Message>> executeAgent(Agent, QString, QString, MessageRole, std::optional<QString>,
        std::optional<QString>, QStringList, std::optional<std::chrono::milliseconds>) override
    {
        co_return QList<Message>();
    }
    QCoro::Task<> ensureNotesFile(QString) override { co_return; }
    AgentStatus status(const QString &) const override { return AgentStatus::idle; }
};

#pragma once

// The chat view model's services for benchmarks that only load and show a session: a database
// file and attachments folder in a temporary folder, and an engine and runner that nothing they
// do reaches.

#include "app/ChatEngine.h"
#include "app/ChatViewModel.h"
#include "app/SessionTaskTracker.h"
#include "runner/AgentTurnRunner.h"
#include "storage/AttachmentManager.h"
#include "storage/DatabaseManager.h"

#include <QTemporaryDir>

#include <memory>
#include <stdexcept>

class IdleEngine : public ChatEngine
{
public:
    QCoro::Task<UserTurnOutcome> processUserMessage(QString, QString, QStringList, ChatCallbacks) override
    {
        co_return UserTurnOutcome();
    }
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

// Everything a ChatViewModel needs, over a database the benchmark fills itself.
struct IdleChatServices
{
    QTemporaryDir dir;
    std::unique_ptr<DatabaseManager> manager;
    std::unique_ptr<AttachmentManager> attachments;
    IdleEngine engine;
    IdleRunner runner;
    SessionTaskTracker tracker;

    // Creates the database file and the attachments folder.
    void open()
    {
        if (!dir.isValid())
            throw std::runtime_error("no temporary folder");
        manager = DatabaseManager::openOnDisk(dir.filePath(QStringLiteral("bench.db")));
        attachments = std::make_unique<AttachmentManager>(dir.filePath(QStringLiteral("attachments")));
    }

    ChatServices services()
    {
        ChatServices result;
        result.storage = manager.get();
        result.engine = &engine;
        result.runner = &runner;
        result.attachments = attachments.get();
        result.sessionTasks = &tracker;
        return result;
    }
};

/*
 * Builds one AgentRunner wired to real storage, memory, sandbox, workspace and mutex, with fakes
 * for process launch, message sending and the on-device model, and seeds a session, an agent and
 * four connectors. Tests call turn or failingTurn to run executeAgent to completion through
 * runTask, then inspect logs, the stored tool session id or whether a connector's mutex is free.
 * Members are built in declaration order, so sandbox exists before workspace reads its base folder
 * and storage before memory. The runner is made last, in the constructor body, once every
 * dependency exists; being declared last, it is also destroyed first.
 */
#pragma once

#include "common/Clock.h"
#include "connectors/ConnectorMutex.h"
#include "connectors/SandboxManager.h"
#include "connectors/WorkspaceManager.h"
#include "memory/MemoryService.h"
#include "platform/TerminalLauncher.h"
#include "runner/AgentRunner.h"
#include "runner/RunnerFakes.h"
#include "storage/ConnectorRepository.h"
#include "storage/DatabaseManager.h"
#include "storage/ProcessLogRepository.h"
#include "storage/SessionRepository.h"
#include "storage/SessionSettingsRepository.h"
#include "support/RunTask.h"
#include "support/StorageFixture.h"

#include <memory>

// An AgentRunner over a real database and sandbox, with a scripted launcher, sender and
// on-device model. Session "S1" holds agent "A1" (Ann) and, when asked, "B1" (Bob).
struct RunnerHarness
{
    StorageFixture storage;
    SystemClock clock;
    SandboxManager sandbox {std::make_shared<TerminalLauncher>()};
    ConnectorMutex mutex;
    WorkspaceManager workspace {sandbox.baseDir()};
    MemoryService memory {storage.manager(), clock};
    FakeLauncher fakeLauncher;
    FakeSender sender;
    FakeOnDeviceModel model;
    std::unique_ptr<AgentRunner> runner;

    static QString tool(const QString &name)
    {
        // COLLOQUIN_FIXTURES_DIR is a string literal joined at compile time with the tools
        // subfolder.
        return QStringLiteral(COLLOQUIN_FIXTURES_DIR "/tools/") + name;
    }

    // `runnerClock`: the runner's clock (the system's when absent).
    explicit RunnerHarness(ProcessLauncher *launcher = nullptr,
        const QString &userName = QStringLiteral("Mika"), const Clock *runnerClock = nullptr)
    {
        storage.addSession(QStringLiteral("S1"), QStringLiteral("Planning"));
        // The user's name is written straight into the session row, so each test can choose it
        // through the constructor.
        storage.db().execute(QStringLiteral("UPDATE sessions SET user_name = ? WHERE id = 'S1'"),
            {SQLiteValue::text(userName)});
        storage.addAgent(QStringLiteral("A1"), QStringLiteral("Ann"), QStringLiteral("2026-01-01T00:00:00Z"));
        storage.manager().sessions().addAgent(QStringLiteral("S1"), QStringLiteral("A1"));
        // Three tool connectors keyed by command, each with a path under /usr/bin and its adapter
        // type; setConnectorPath can later point one at a fixture from tool().
        for (const auto &[command, adapter] : {std::pair {QStringLiteral("claude"), AdapterType::claude},
                 std::pair {QStringLiteral("codex"), AdapterType::codex},
                 std::pair {QStringLiteral("gemini"), AdapterType::gemini}}) {
            Connector connector;
            connector.command = command;
            connector.path = QStringLiteral("/usr/bin/") + command;
            connector.adapterType = adapter;
            connector.detectedAt = QStringLiteral("2026-01-01T00:00:00Z");
            storage.manager().connectors().upsert(connector);
        }
        // The on-device connector gets no adapter type and a path that is not a file.
        Connector onDevice;
        onDevice.command = QStringLiteral("apple-intelligence");
        onDevice.path = QStringLiteral("builtin");
        onDevice.detectedAt = QStringLiteral("2026-01-01T00:00:00Z");
        storage.manager().connectors().upsert(onDevice);

        AgentRunner::Dependencies deps;
        deps.storage = &storage.manager();
        deps.memory = &memory;
        // When a test passes its own launcher, fakeLauncher is not given to the runner, and its
        // calls stay empty.
        deps.launcher = launcher ? launcher : &fakeLauncher;
        deps.sender = &sender;
        deps.mutex = &mutex;
        deps.sandbox = &sandbox;
        deps.workspace = &workspace;
        deps.onDeviceModel = &model;
        // runnerClock replaces only the runner's clock; memory keeps the system clock it was built
        // with.
        deps.clock = runnerClock ? runnerClock : &clock;
        runner = std::make_unique<AgentRunner>(
            deps, SystemPromptBuilder(SystemLanguage({QStringLiteral("en-US")}, QLocale(QLocale::English))));
    }
    // Waits up to five seconds for memory work started by turns, before the members, storage
    // included, are destroyed.
    ~RunnerHarness() { memory.waitForIdle(std::chrono::seconds(5)); }

    void addBob()
    {
        storage.addAgent(QStringLiteral("B1"), QStringLiteral("Bob"), QStringLiteral("2026-01-02T00:00:00Z"));
        storage.manager().sessions().addAgent(QStringLiteral("S1"), QStringLiteral("B1"));
    }

    void setConnectorPath(const QString &command, const QString &path)
    {
        storage.db().execute(QStringLiteral("UPDATE connectors SET path = ? WHERE command = ?"),
            {SQLiteValue::text(path), SQLiteValue::text(command)});
    }

    // Built in memory, not read from storage, so the connector can differ from what the database
    // holds for A1.
    Agent agent(const QString &connector = QStringLiteral("claude")) const
    {
        Agent ann;
        ann.id = QStringLiteral("A1");
        ann.name = QStringLiteral("Ann");
        ann.connector = connector;
        return ann;
    }

    QList<Message> turn(const Agent &who, const QString &prompt, MessageRole role = MessageRole::Agent,
        std::optional<QString> speaker = std::nullopt, QStringList attachments = {},
        std::optional<std::chrono::milliseconds> mutexTimeout = std::nullopt, int timeoutMs = 10000)
    {
        // runTask drives the coroutine until it ends or timeoutMs passes; the argument after
        // speaker is always nullopt here.
        return runTask(runner->executeAgent(who, QStringLiteral("S1"), prompt, role, speaker, std::nullopt,
                           attachments, mutexTimeout),
            timeoutMs);
    }

    // The error text of a turn that must fail; empty when it did not.
    QString failingTurn(const Agent &who, const QString &prompt, MessageRole role = MessageRole::Agent,
        std::optional<std::chrono::milliseconds> mutexTimeout = std::nullopt)
    {
        // Only Error is caught; any other exception still reaches the test.
        try {
            turn(who, prompt, role, std::nullopt, {}, mutexTimeout);
        } catch (const Error &error) {
            return error.description();
        }
        return {};
    }

    QList<ProcessLog> logs() { return storage.manager().processLogs().fetchForSession(QStringLiteral("S1")); }
    std::optional<QString> toolSession()
    {
        return storage.manager().sessions().cliSessionId(QStringLiteral("S1"), QStringLiteral("A1"));
    }
    bool connectorFree(const QString &command)
    {
        // Tries to take the connector's lock within 20 ms and, when it gets it, releases it at
        // once, so the check leaves the mutex as it found it.
        auto release = runTask(mutex.acquire(command, std::chrono::milliseconds(20)));
        if (release)
            (*release)();
        return release.has_value();
    }
};

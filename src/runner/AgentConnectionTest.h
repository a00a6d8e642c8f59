#pragma once

#include "model/Agent.h"
#include "model/AgentTestResult.h"
#include "model/Connector.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>

class AbortableNetwork;
class ConnectorRepository;
class MessageSender;
class ProcessLauncher;
class SandboxManager;

// One short exchange with an agent's connector, as the agent editor runs it before saving: an
// HTTP API connector gets one prompt through the message sender; a command-line tool runs once
// as turns run it (a fresh throw-away folder as its working folder, removed on every outcome,
// and the tool's private-home environment), raced against a time limit. Never throws: every
// failure is a failed result and a "[TestCommand]" log line. The child's environment is never
// logged.
class AgentConnectionTest
{
public:
    struct Services
    {
        const ConnectorRepository *connectors = nullptr;
        ProcessLauncher *launcher = nullptr;
        MessageSender *sender = nullptr;
        SandboxManager *sandbox = nullptr;
    };

    static constexpr char kAPIPrompt[] = "Reply with just OK";
    static constexpr char kAPISystemPrompt[] = "You are a test assistant. Reply briefly.";
    static constexpr char kCLIPrompt[] = "Hello, please respond with OK";

    // The services outlive every test; `cliLimit` bounds a command-line run.
    explicit AgentConnectionTest(
        Services services, std::chrono::milliseconds cliLimit = std::chrono::seconds(60));

    // Tests `agent`'s connector with its model. Safe to let this object go while it runs: the
    // task touches only the services after it first suspends.
    QCoro::Task<AgentTestResult> run(Agent agent);

    // Stops the command-line run or aborts the API request in progress, if any; its test then
    // ends as a failure (and a run's folder is removed).
    void cancel();

private:
    Services m_services;
    std::chrono::milliseconds m_cliLimit;
    // The run id in progress (empty when none), shared with the running task.
    std::shared_ptr<QString> m_runId = std::make_shared<QString>();
    // The API request's own access manager while one is in progress, shared with the task.
    std::shared_ptr<QPointer<AbortableNetwork>> m_request = std::make_shared<QPointer<AbortableNetwork>>();
};

/*
 * Checks whether an agent's connector answers, for the agent editor. run looks up the connector.
 * For API connectors it sends a short fixed prompt through the MessageSender; otherwise it runs
 * the CLI tool once in a throwaway folder under a time limit. cancel reaches the work in flight
 * through two shared slots, the CLI run id and a QPointer to the test's network manager, which run
 * copies into locals before its first suspension. Results carry a reply prefix cut to 100 by
 * graphemePrefix, or an error message.
 */
#include "runner/AgentConnectionTest.h"

#include "clients/AbortableNetwork.h"
#include "common/DeleteLater.h"
#include "common/Error.h"
#include "common/Id.h"
#include "common/Logging.h"
#include "common/Text.h"
#include "connectors/CLIAdapter.h"
#include "connectors/ProcessLauncher.h"
#include "connectors/SandboxManager.h"
#include "runner/AgentRunnerError.h"
#include "runner/MessageSender.h"
#include "runner/TimedRun.h"
#include "runner/ToolOutput.h"
#include "storage/ConnectorRepository.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>

// The connection test belongs to the agent editor and logs under its name.
COLLOQUIN_LOG(lcAgentEditorVM, "AgentEditorVM")

namespace {

constexpr qsizetype kReplyPrefix = 100;
constexpr qsizetype kErrorPrefix = 200;
constexpr qint64 kAPIMaxTokens = 4096;

// Logs the message as critical under the editor's category and returns it as a failed result.
AgentTestResult failure(const QString &logFormat, const QString &message)
{
    qCCritical(lcAgentEditorVM).noquote() << logFormat.arg(message);
    return AgentTestResult::failed(message);
}

QCoro::Task<AgentTestResult> testAPI(MessageSender *sender, std::shared_ptr<QPointer<AbortableNetwork>> request,
    Agent agent, Connector connector)
{
    // The agent's model, else the connector's first default model, else an empty string.
    QString model;
    if (agent.model) {
        model = *agent.model;
    } else {
        const QList<ConnectorModel> &defaults = Connector::defaultModels(agent.connector);
        if (!defaults.isEmpty())
            model = defaults.first().id;
    }
    // A manager of the test's own, so that an abandoned test closes its connection at once.
    const std::unique_ptr<AbortableNetwork, DeleteLater> network(new AbortableNetwork);
    *request = network.get();
    // request now points at this manager so cancel can abort it; the QPointer goes null once the
    // manager is deleted after the test ends.
    MessageConnectorOptions options;
    options.maxTokens = kAPIMaxTokens;
    options.network = network.get();
    QElapsedTimer clock;
    clock.start();
    try {
        const QString prompt = QString::fromLatin1(AgentConnectionTest::kAPIPrompt);
        const std::optional<QString> systemPrompt
            = QString::fromLatin1(AgentConnectionTest::kAPISystemPrompt);
        APIMessageResult reply = co_await sender->send(connector, prompt, systemPrompt, model, options);
        co_return AgentTestResult::succeeded(
            Text::graphemePrefix(reply.content, kReplyPrefix), clock.elapsed());
    } catch (const std::exception &error) {
        // Standard exceptions from the send become a failed result instead of propagating.
        co_return failure(QStringLiteral("[TestCommand] API error: %1"), Error::describe(error));
    }
}

QCoro::Task<AgentTestResult> testCLI(AgentConnectionTest::Services services, std::chrono::milliseconds limit,
    std::shared_ptr<QString> runId, Agent agent, Connector connector)
{
    const QString executable = connector.executablePath();
    const QFileInfo info(executable);
    // Checked up front so a missing tool fails with its path named, before any folder is made.
    if (!info.isFile() || !info.isExecutable())
        co_return failure(QStringLiteral("[TestCommand] %1"),
            QStringLiteral("Executable not found or not executable: ") + executable);

    const CLIAdapter &adapter = CLIAdapter::forCommand(agent.connector, connector);
    // A fresh folder, never the application's own: the tool may write into its working folder.
    const QString folder = services.sandbox->createEphemeralDirectory();
    AdapterOptions options;
    options.cwd = folder;
    const CLICommand command = adapter.buildCommand(
        agent, connector, QString::fromLatin1(AgentConnectionTest::kCLIPrompt), options);
    qCInfo(lcAgentEditorVM).noquote() << QStringLiteral("[TestCommand] command: %1").arg(command.executable);
    qCInfo(lcAgentEditorVM).noquote()
        << QStringLiteral("[TestCommand] args: %1").arg(command.arguments.join(QLatin1Char(' ')));

    TimedRun run;
    // This id, published through runId just before the launch, is what cancel passes to the
    // launcher.
    run.id = QStringLiteral("test-") + newId().left(8);
    run.executable = command.executable;
    run.arguments = command.arguments;
    run.cwd = folder;
    run.environment = services.sandbox->environment(agent.connector);
    run.input = command.standardInput;
    run.limit = limit;
    const qint64 limitMs = limit.count();
    // A timeout is reported with the limit in milliseconds and the tool's last error line.
    run.timeoutError = [limitMs](const QString &lastErrorLine) {
        return std::make_exception_ptr(AgentRunnerError::timeout(limitMs, lastErrorLine));
    };
    *runId = run.id;

    QElapsedTimer clock;
    clock.start();
    std::optional<ProcessResult> result;
    QString error;
    try {
        // Writing temporary files sits inside the try so that its failure is reported like a
        // launch failure.
        command.writeTemporaryFiles();
        result = co_await runWithTimeout(services.launcher, run);
    } catch (const std::exception &e) {
        error = Error::describe(e);
    }
    const qint64 elapsed = clock.elapsed();
    // The id is cleared before cleanup so a late cancel targets no finished run; the files and the
    // folder are removed whether or not the run succeeded.
    runId->clear();
    command.removeTemporaryFiles();
    co_await services.sandbox->removeEphemeralDirectory(folder);

    // No result means the launch or the wait threw; its description is the failure text.
    if (!result)
        co_return failure(QStringLiteral("[TestCommand] error: %1"), error);

    qCInfo(lcAgentEditorVM).noquote()
        << QStringLiteral("[TestCommand] exitCode=%1 elapsed=%2ms").arg(result->exitCode).arg(elapsed);
    qCInfo(lcAgentEditorVM).noquote()
        << QStringLiteral("[TestCommand] stdout: %1").arg(result->standardOutput);
    if (!result->standardError.isEmpty())
        qCCritical(lcAgentEditorVM).noquote()
            << QStringLiteral("[TestCommand] stderr: %1").arg(result->standardError);
    // A stopped test proves nothing, whatever the tool printed before it went.
    if (result->stopped)
        co_return failure(QStringLiteral("[TestCommand] %1"), AgentRunnerError::stopped().description());
    // An output cut in the middle is read only from the result the tool printed last.
    const std::optional<QString> readable = adapter.readableOutput(*result);
    // Output that cannot be read back becomes an output-too-large failure quoting the stdout byte
    // count.
    if (!readable)
        co_return failure(QStringLiteral("[TestCommand] %1"),
            AgentRunnerError::outputTooLarge({}, result->stdoutBytes).description());
    const QString reply = adapter.parseOutput(*readable);
    qCInfo(lcAgentEditorVM).noquote() << QStringLiteral("[TestCommand] parsed output: %1").arg(reply);

    // A non-zero exit prefers the error object found in the output, then trimmed stderr, then a
    // fixed text: exit 2 with neither gives "Exit code 2: No error output".
    if (result->exitCode != 0) {
        QString detail = Text::graphemePrefix(
            ToolOutput::errorObjectDetail(result->standardError, *readable), kErrorPrefix);
        if (detail.isEmpty())
            detail = Text::trimmed(Text::graphemePrefix(result->standardError, kErrorPrefix));
        if (detail.isEmpty())
            detail = QStringLiteral("No error output");
        co_return AgentTestResult::failed(
            QStringLiteral("Exit code %1: %2").arg(result->exitCode).arg(detail));
    }
    // Exit 0 with an empty parsed reply still fails.
    if (reply.isEmpty())
        co_return AgentTestResult::failed(QStringLiteral("Command succeeded but returned empty output"));
    co_return AgentTestResult::succeeded(Text::graphemePrefix(reply, kReplyPrefix), elapsed);
}

} // namespace

AgentConnectionTest::AgentConnectionTest(Services services, std::chrono::milliseconds cliLimit)
    : m_services(services)
    , m_cliLimit(cliLimit)
{
}

// Stops whichever test is running: an empty run id means there is no CLI run to cancel, and a null
// pointer means there is no live API request.
void AgentConnectionTest::cancel()
{
    if (!m_runId->isEmpty())
        m_services.launcher->cancel(*m_runId);
    if (AbortableNetwork *request = *m_request)
        request->abortAll();
}

QCoro::Task<AgentTestResult> AgentConnectionTest::run(Agent agent)
{
    // Locals only from here on: this object may be gone when the test resumes.
    const Services services = m_services;
    const std::chrono::milliseconds limit = m_cliLimit;
    const std::shared_ptr<QString> runId = m_runId;
    // The shared slots are copied, so cancel and the coroutine keep sharing them even if this
    // object is destroyed.
    const std::shared_ptr<QPointer<AbortableNetwork>> request = m_request;

    std::optional<Connector> connector;
    try {
        connector = services.connectors->fetch(agent.connector);
    } catch (const std::exception &) {
        connector.reset(); // reported as not found
    }
    if (!connector)
        co_return failure(QStringLiteral("[TestCommand] %1"),
            QCoreApplication::translate("AgentEditorViewModel", "コネクタ '%1' が見つかりません")
                .arg(agent.connector));

    // API connectors take the request path; every other type is run as a CLI tool.
    if (connector->connectorType == ConnectorType::api) {
        AgentTestResult result = co_await testAPI(services.sender, request, agent, *connector);
        co_return result;
    }
    AgentTestResult result = co_await testCLI(services, limit, runId, agent, *connector);
    co_return result;
}

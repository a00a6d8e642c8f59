/*
 * Checks AgentConnectionTest, which tries an agent's connector with a short prompt and reports
 * success, a shortened output or an error text. API connectors are sent through an
 * APIMessageSender whose endpoints point at a FakeHttpServer. CLI connectors run small shell
 * scripts written by writeTool into a temporary folder, launched through the ProcessManager inside
 * a folder under the sandbox's "_ephemeral" directory. init() builds fresh storage, processes,
 * sandbox and sender for each test. The server, secret store, network manager and tool folder last
 * for the whole class, so init() clears server state and a test that changes the default reply
 * restores it.
 */
#include "clients/KeychainStore.h"
#include "connectors/ProcessManager.h"
#include "connectors/SandboxManager.h"
#include "platform/MemorySecretStore.h"
#include "platform/TerminalLauncher.h"
#include "runner/APIMessageSender.h"
#include "runner/AgentConnectionTest.h"
#include "storage/SQLiteDatabase.h"
#include "support/FakeHttpServer.h"
#include "support/RunTask.h"
#include "support/StorageFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Writes a one-line sh script; leaving out the owner execute bit lets a test check how a
// non-executable tool is reported. Returns false if the file cannot be opened or its permissions
// cannot be set.
bool writeTool(const QString &path, const QByteArray &body, bool executable = true)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write("#!/bin/sh\n" + body + "\n");
    file.close();
    QFileDevice::Permissions permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    if (executable)
        permissions |= QFileDevice::ExeOwner;
    return file.setPermissions(permissions);
}

// Every test agent has the same id and name; without a model the connector's default model is
// used.
Agent agentOn(const QString &connector, std::optional<QString> model = std::nullopt)
{
    Agent agent;
    agent.id = QStringLiteral("AGENT-1");
    agent.name = QStringLiteral("Ann");
    agent.connector = connector;
    agent.model = std::move(model);
    return agent;
}

} // namespace

class TestAgentConnectionTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<StorageFixture> m_storage;
    // Held by pointer so that init() and cleanup() can rebuild and tear it down around each test.
    std::unique_ptr<ProcessManager> m_processes;
    std::unique_ptr<SandboxManager> m_sandbox;
    std::unique_ptr<APIMessageSender> m_sender;
    MemorySecretStore m_secrets;
    QNetworkAccessManager m_network;
    // Starts listening once in initTestCase(); it is shared by all tests, so init() clears what
    // earlier tests left in it.
    FakeHttpServer m_server;
    // Holds the tool scripts; writeTool fails if the folder was not created.
    QTemporaryDir m_tools;

    // The limit bounds one test run; the default of 20 s is well above the test timeouts, and only
    // the timeout test passes a short one.
    std::unique_ptr<AgentConnectionTest> makeTest(std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        AgentConnectionTest::Services services;
        services.connectors = &m_storage->manager().connectors();
        services.launcher = m_processes.get();
        services.sender = m_sender.get();
        services.sandbox = m_sandbox.get();
        return std::make_unique<AgentConnectionTest>(services, limit);
    }

    void storeCLI(
        const QString &command, const QString &path, std::optional<QString> customPath = std::nullopt)
    {
        Connector connector;
        connector.command = command;
        connector.path = path;
        connector.customPath = std::move(customPath);
        connector.detectedAt = QStringLiteral("2026-01-01T00:00:00Z");
        m_storage->manager().connectors().upsert(connector);
    }

    void storeAPI(const QString &command, std::optional<APIConnectorType> type)
    {
        Connector connector;
        connector.command = command;
        connector.connectorType = ConnectorType::api;
        connector.apiConnectorType = type;
        // The key reference is derived from the command, and the fixture key is saved under it, so
        // each API connector finds a key.
        connector.apiKeyRef = QStringLiteral("key-") + command;
        connector.detectedAt = QStringLiteral("2026-01-01T00:00:00Z");
        m_storage->manager().connectors().upsert(connector);
        KeychainStore store(m_secrets);
        // The save is a coroutine; runTask waits up to 5000 ms for it before the connector is
        // used.
        runTask(store.saveAPIKey(QStringLiteral("sk-test-secret"), *connector.apiKeyRef), 5000);
    }

    QString ephemeralRoot() const { return m_sandbox->baseDir() + QStringLiteral("/_ephemeral"); }
    QStringList ephemeralFolders() const
    {
        // Each run creates a subfolder here, so an empty list after a run shows that it removed
        // its folder.
        return QDir(ephemeralRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_server.listen()); }

    void init()
    {
        m_storage = std::make_unique<StorageFixture>();
        // Built with a 300 ms duration that this test leaves unexplained; only the running-id and
        // stop behaviour is checked here.
        m_processes = std::make_unique<ProcessManager>(std::chrono::milliseconds(300));
        m_sandbox = std::make_unique<SandboxManager>(std::make_shared<TerminalLauncher>());
        APIMessageConnector::Dependencies deps;
        deps.secrets = &m_secrets;
        deps.network = &m_network;
        // The openAI and anthropic endpoints share the fake server's "/v1" base, and googleAI gets
        // "/v1beta" as text, so API tests never leave the machine.
        deps.endpoints.openAI = m_server.url(QStringLiteral("/v1"));
        deps.endpoints.anthropic = m_server.url(QStringLiteral("/v1"));
        deps.endpoints.googleAI = m_server.urlText(QStringLiteral("/v1beta"));
        m_sender = std::make_unique<APIMessageSender>(deps);
        // The server outlives each test, so leftover requests and queued replies must not carry
        // into the next one.
        m_server.clearRequests();
        m_server.clearReplies();
    }
    void cleanup()
    {
        // Running tools are stopped first, then objects are freed in reverse dependency order,
        // with the sender and sandbox before the process manager and storage they work with.
        m_processes->stopAll();
        m_sender.reset();
        m_sandbox.reset();
        m_processes.reset();
        m_storage.reset();
    }

    void unknownConnectorFailsAtOnce()
    {
        // The lookup fails before any sending, so no request reaches the server.
        const AgentTestResult result = runTask(makeTest()->run(agentOn(QStringLiteral("nowhere"))), 5000);
        QVERIFY(!result.success);
        QCOMPARE(result.error, QStringLiteral("コネクタ 'nowhere' が見つかりません"));
        QVERIFY(m_server.requests().isEmpty());
    }

    void apiTestSendsTheShortPromptWithTheDefaultModel()
    {
        storeAPI(QStringLiteral("claude-api"), APIConnectorType::anthropic);
        // The reply text is 150 characters, so the check below shows the reported output is cut to
        // its first 100.
        const QByteArray reply = "{\"id\":\"m\",\"type\":\"message\",\"role\":\"assistant\",\"model\":\"x\","
                                 "\"content\":[{\"type\":\"text\",\"text\":\""
            + QByteArray(150, 'k')
            + "\"}],\"stop_reason\":\"end_turn\",\"usage\":{\"input_tokens\":1,\"output_tokens\":1}}";
        m_server.enqueue(FakeHttpReply::json(200, reply));
        const AgentTestResult result = runTask(makeTest()->run(agentOn(QStringLiteral("claude-api"))), 10000);
        QVERIFY2(result.success, qPrintable(result.error));
        QCOMPARE(result.output, QString(100, QLatin1Char('k')));
        QVERIFY(result.timeMs >= 0);
        QCOMPARE(m_server.requests().size(), 1);
        const QJsonObject body = QJsonDocument::fromJson(m_server.lastRequest().body).object();
        QCOMPARE(
            body.value(QStringLiteral("model")).toString(), QStringLiteral("claude-sonnet-4-5-20250514"));
        // A fixed token cap is sent with the short test prompt.
        QCOMPARE(body.value(QStringLiteral("max_tokens")).toInt(), 4096);
        QVERIFY(QString::fromUtf8(m_server.lastRequest().body)
                    .contains(QStringLiteral("You are a test assistant. Reply briefly.")));
        QVERIFY(
            QString::fromUtf8(m_server.lastRequest().body).contains(QStringLiteral("Reply with just OK")));
    }

    void apiTestUsesTheAgentsModelAndReportsErrors()
    {
        storeAPI(QStringLiteral("claude-api"), APIConnectorType::anthropic);
        m_server.enqueue(FakeHttpReply::json(500, "{\"error\":{\"message\":\"boom\"}}"));
        const AgentTestResult result = runTask(
            makeTest()->run(agentOn(QStringLiteral("claude-api"), QStringLiteral("claude-opus-4-6"))), 10000);
        QVERIFY(!result.success);
        QVERIFY(!result.error.isEmpty());
        // The error text must not contain the stored API key, even on a server error.
        QVERIFY(!result.error.contains(QStringLiteral("sk-test-secret")));
        const QJsonObject body = QJsonDocument::fromJson(m_server.lastRequest().body).object();
        QCOMPARE(body.value(QStringLiteral("model")).toString(), QStringLiteral("claude-opus-4-6"));
    }

    void apiConnectorWithoutTypeSendsNothing()
    {
        storeAPI(QStringLiteral("local"), std::nullopt);
        const AgentTestResult result = runTask(makeTest()->run(agentOn(QStringLiteral("local"))), 10000);
        QVERIFY(!result.success);
        // A missing API type is reported as an invalid response, and no request is sent.
        QCOMPARE(result.error, QStringLiteral("Invalid response: Connector has no API type configured"));
        QVERIFY(m_server.requests().isEmpty());
    }

    void cliOutcomes_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("executable");
        QTest::addColumn<bool>("success");
        // For failures the text is the expected error; for the non-executable row it lacks the
        // tool path, which the test appends.
        QTest::addColumn<QString>("text"); // the output of a success, the error of a failure

        QTest::newRow("success") << QByteArray("cat >/dev/null; echo OK") << true << true << "OK";
        QTest::newRow("long reply cut to 100")
            << QByteArray("printf '%0150d\\n' 0") << true << true << QString(100, QLatin1Char('0'));
        // Spaces around the stderr line are trimmed in the error.
        QTest::newRow("stderr and exit 1") << QByteArray("echo '  login required  ' >&2; exit 1") << true
                                           << false << "Exit code 1: login required";
        QTest::newRow("long stderr cut to 200") << QByteArray("printf '%0300d' 0 >&2; exit 1") << true
                                                << false << "Exit code 1: " + QString(200, QLatin1Char('0'));
        // Leading warning lines are skipped and the JSON error object is turned into its message
        // with the code in parentheses.
        QTest::newRow("error object after warnings")
            << QByteArray("printf 'Warning: 256-color support not detected.\\n{\"error\":{\"message\":\"quota exceeded\","
                          "\"code\":429}}\\n' >&2; exit 1")
            << true << false << "Exit code 1: quota exceeded (code 429)";
        QTest::newRow("exit 2, nothing said")
            << QByteArray("exit 2") << true << false << "Exit code 2: No error output";
        // Exit 0 with no output is still a failure.
        QTest::newRow("exit 0, nothing said")
            << QByteArray("exit 0") << true << false << "Command succeeded but returned empty output";
        QTest::newRow("not executable")
            << QByteArray("echo OK") << false << false << "Executable not found or not executable: ";
    }
    void cliOutcomes()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, executable);
        QFETCH(bool, success);
        QFETCH(QString, text);
        // The script's hash gives each data row its own tool file name, so rows do not overwrite
        // each other's scripts.
        const QString path = m_tools.path() + QStringLiteral("/tool-") + QString::number(qHash(script));
        QVERIFY(writeTool(path, script, executable));
        storeCLI(QStringLiteral("codex"), path);
        const AgentTestResult result = runTask(makeTest()->run(agentOn(QStringLiteral("codex"))), 20000);
        QCOMPARE(result.success, success);
        if (success)
            QCOMPARE(result.output, text);
        else if (text.endsWith(QLatin1String(": ")) && !executable)
            QCOMPARE(result.error, text + path);
        else
            QCOMPARE(result.error, text);
        // Every outcome, success or failure, must leave no ephemeral folder behind.
        QVERIFY(ephemeralFolders().isEmpty());
    }

    void emptyCustomPathFallsBackAndMissingCustomPathFails()
    {
        const QString path = m_tools.path() + QStringLiteral("/ok-tool");
        QVERIFY(writeTool(path, "echo OK"));
        // An empty custom path is ignored and the detected path is used, so this run succeeds.
        storeCLI(QStringLiteral("codex"), path, QString());
        QVERIFY(runTask(makeTest()->run(agentOn(QStringLiteral("codex"))), 20000).success);
        const QString missing = m_tools.path() + QStringLiteral("/missing-tool");
        // A stored custom path survives detection's upsert; the user's setting writes it.
        m_storage->db().execute(
            QStringLiteral("UPDATE connectors SET custom_path = ? WHERE command = 'codex'"),
            {SQLiteValue::text(missing)});
        const AgentTestResult result = runTask(makeTest()->run(agentOn(QStringLiteral("codex"))), 20000);
        // A missing custom path fails with its own path named and does not fall back to the
        // detected path that still works.
        QCOMPARE(result.error, QStringLiteral("Executable not found or not executable: ") + missing);
    }

    void runsInAFreshEphemeralFolderWithThePrivateHome()
    {
        const QString record = m_tools.path() + QStringLiteral("/record.txt");
        const QString path = m_tools.path() + QStringLiteral("/env-tool");
        // The record file lies outside the ephemeral folder so it survives the folder's removal
        // and can be read after the run.
        QVERIFY(writeTool(path, "{ env; echo \"CWD=$(pwd)\"; } > '" + record.toUtf8() + "'; echo OK"));
        storeCLI(QStringLiteral("codex"), path);
        const AgentTestResult result = runTask(makeTest()->run(agentOn(QStringLiteral("codex"))), 20000);
        QVERIFY2(result.success, qPrintable(result.error));
        QFile file(record);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString printed = QString::fromUtf8(file.readAll());
        QString cwd;
        QString codexHome;
        for (const QString &line : printed.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("CWD=")))
                cwd = line.mid(4);
            if (line.startsWith(QLatin1String("CODEX_HOME=")))
                codexHome = line.mid(11);
        }
        QVERIFY2(cwd.startsWith(ephemeralRoot() + QLatin1Char('/')), qPrintable(cwd));
        QVERIFY(!codexHome.isEmpty());
        // The run's working folder must be gone once the test returns.
        QVERIFY(!QFileInfo::exists(cwd));
        QVERIFY(ephemeralFolders().isEmpty());
    }

    void slowToolTimesOutAndIsStopped()
    {
        const QString path = m_tools.path() + QStringLiteral("/slow-tool");
        // exec replaces the shell with sleep, so stopping the process stops the sleep itself.
        QVERIFY(writeTool(path, "exec sleep 30"));
        storeCLI(QStringLiteral("codex"), path);
        const AgentTestResult result
            = runTask(makeTest(std::chrono::milliseconds(300))->run(agentOn(QStringLiteral("codex"))), 20000);
        QVERIFY(!result.success);
        QCOMPARE(result.error, QStringLiteral("CLI process timed out after 300ms"));
        // After the timeout the process must no longer be running.
        QVERIFY(m_processes->runningIds().isEmpty());
        QVERIFY(ephemeralFolders().isEmpty());
    }

    // A stopped test fails, even when the tool answers its SIGTERM with "OK" and exit code 0.
    void cancelStopsTheRunAndRemovesItsFolder()
    {
        const QString path = m_tools.path() + QStringLiteral("/slow-tool");
        // The trap answers SIGTERM with "OK" and exit 0, the output a success would have, so only
        // the stop itself can make the result a failure.
        QVERIFY(writeTool(path, "trap 'echo OK; exit 0' TERM; while :; do sleep 0.05; done"));
        storeCLI(QStringLiteral("codex"), path);
        auto test = makeTest();
        QCoro::Task<AgentTestResult> running = test->run(agentOn(QStringLiteral("codex")));
        QTRY_VERIFY(!m_processes->runningIds().isEmpty());
        // CLI test runs get ids with the "test-" prefix.
        QVERIFY(m_processes->runningIds().first().startsWith(QLatin1String("test-")));
        test->cancel();
        // Destroying the test right after cancel shows that the running task does not touch it
        // afterwards.
        test.reset(); // the running test needs nothing of the object
        const AgentTestResult result = runTask(std::move(running), 10000);
        QVERIFY(!result.success);
        QCOMPARE(result.error, QStringLiteral("CLI process was stopped"));
        QVERIFY(ephemeralFolders().isEmpty());
    }

    // An abandoned API test closes its connection at once instead of waiting out its limit.
    void cancelAbortsTheAPIRequest()
    {
        // A silent reply holds the request open, so only cancel() can end it before the limit.
        m_server.setDefaultReply(FakeHttpReply::silent());
        storeAPI(QStringLiteral("openai-api"), APIConnectorType::openai);
        auto test = makeTest();
        QCoro::Task<AgentTestResult> running = test->run(agentOn(QStringLiteral("openai-api")));
        QTRY_COMPARE(m_server.openConnections(), 1);
        test->cancel();
        test.reset();
        // The connection closes at once, well before the 20 s limit.
        QTRY_COMPARE(m_server.openConnections(), 0);
        QVERIFY(!runTask(std::move(running), 10000).success);
        // The server is shared across tests, so its silent default reply is replaced before the
        // next test.
        m_server.setDefaultReply(FakeHttpReply::text(404, "not found"));
    }
};

// QTEST_MAIN creates the full application object for these tests, unlike the GUI-less main of the
// other test file.
QTEST_MAIN(TestAgentConnectionTest)
#include "tst_AgentConnectionTest.moc"

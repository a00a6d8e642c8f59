/*
 * Runs agent turns on API connectors through AgentRunner and checks what each turn sends, saves,
 * logs and leaves behind. Most tests use RunnerHarness with its fake sender, which replays queued
 * replies or exceptions and records each call's model and prompt. RealServerTurns instead rebuilds
 * the runner around a LocalModelServer's real sender and a ProcessManager's work tracking, so stop
 * tests can watch a real HTTP connection close. Each test ends by checking that the agent is idle
 * again and that the connector mutex was released.
 */
#include "clients/APIError.h"
#include "connectors/ProcessManager.h"
#include "runner/AgentRunnerError.h"
#include "platform/MemorySecretStore.h"
#include "runner/APIMessageSender.h"
#include "runner/RunnerHarness.h"
#include "storage/MessageRepository.h"
#include "support/LocalModelServer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTest>

namespace {

// Stores an API-type connector so that agents naming `command` resolve to it; the base URL is set
// only when one is given, leaving the connector's own value otherwise.
void addAPIConnector(
    RunnerHarness &h, const QString &command, APIConnectorType type, const QString &baseURL = {})
{
    Connector connector;
    connector.command = command;
    connector.connectorType = ConnectorType::api;
    connector.apiConnectorType = type;
    if (!baseURL.isEmpty())
        connector.apiBaseURL = baseURL;
    connector.detectedAt = QStringLiteral("2026-01-01T00:00:00Z");
    h.storage.manager().connectors().upsert(connector);
}

// A runner whose API turns reach a real local server through the real sender, with its work
// known to a real process manager, as the application wires them.
struct RealServerTurns
{
    // Declared before `server` because the reference binds into it, and destroyed last, after the
    // runner that sends through its sender.
    LocalModelServer local;
    FakeHttpServer &server = local.server;
    // Declared before `h` so it outlives the runner, which holds a pointer to its work registry.
    ProcessManager processes;
    RunnerHarness h;

    RealServerTurns()
    {
        // The harness runner is dropped first, then rebuilt below with the same harness parts
        // except the sender and the work registry, which come from the real server and process
        // manager.
        h.runner.reset();
        AgentRunner::Dependencies runnerDeps;
        runnerDeps.storage = &h.storage.manager();
        runnerDeps.memory = &h.memory;
        runnerDeps.launcher = &h.fakeLauncher;
        runnerDeps.sender = local.sender.get();
        runnerDeps.mutex = &h.mutex;
        runnerDeps.sandbox = &h.sandbox;
        runnerDeps.workspace = &h.workspace;
        runnerDeps.onDeviceModel = &h.model;
        runnerDeps.clock = &h.clock;
        runnerDeps.work = &processes.work();
        h.runner = std::make_unique<AgentRunner>(
            runnerDeps, SystemPromptBuilder(SystemLanguage({"en"}, QLocale::c())));
        // Registers the server's own connector under "ollama", the name that start() and the
        // agents in these tests use.
        h.storage.manager().connectors().upsert(local.connector(QStringLiteral("ollama")));
    }

    QCoro::Task<QList<Message>> start()
    {
        // Session "S1" and agent "A1" give run ids that begin with "S1-", so cancelAll("S1-")
        // reaches this turn and cancelAll("S2-") does not.
        return h.runner->executeAgent(h.agent(QStringLiteral("ollama")), QStringLiteral("S1"),
            QStringLiteral("Still there?"), MessageRole::Agent, std::nullopt, std::nullopt, {}, std::nullopt);
    }

    // The turn's error case; nothing when it answered.
    static std::optional<AgentRunnerError::Case> outcome(QCoro::Task<QList<Message>> task)
    {
        // Drives the task to its end; only AgentRunnerError is caught here, so any other exception
        // still fails the test.
        try {
            runTask(std::move(task));
        } catch (const AgentRunnerError &error) {
            return error.errorCase();
        }
        return std::nullopt;
    }
};

} // namespace

class TestAPITurn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One turn through the real API connector against a local server.
    void turnThroughARealServer()
    {
        RealServerTurns t;
        FakeHttpServer &server = t.server;
        RunnerHarness &h = t.h;
        // Usage gives 1200 prompt and 300 completion tokens, so the saved message and its log
        // should carry 1200 + 300 = 1500.
        server.enqueue(FakeHttpReply::json(200,
            R"({"choices":[{"message":{"role":"assistant","content":"Sure.\n<memories>[]</memories>"}}],"usage":{"prompt_tokens":1200,"completion_tokens":300}})"));

        // The speaker and the attachment path are passed, yet the second sent message below is
        // exactly the bare prompt.
        const QList<Message> saved = h.turn(h.agent(QStringLiteral("ollama")), QStringLiteral("What now?"),
            MessageRole::Agent, QStringLiteral("Mika"), {QStringLiteral("/ignored/file.txt")});
        QCOMPARE(saved.size(), 1);
        // The `<memories>` block and the newline before it are cut from the stored reply, leaving
        // only "Sure.".
        QCOMPARE(saved.first().content, QStringLiteral("Sure."));
        QCOMPARE(saved.first().metadata.tokenEstimate, std::optional<qint64>(1500));
        QVERIFY(saved.first().metadata.executionTimeMs);

        // lastRequest() is the body the real sender put on the wire, so this checks the request
        // format itself and not only what the runner handed over.
        const QJsonObject body = QJsonDocument::fromJson(server.lastRequest().body).object();
        QCOMPARE(body.value(QStringLiteral("model")).toString(), QStringLiteral("default"));
        const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
        // One system message, built by SystemPromptBuilder, and one user message, with no history
        // because session S1 is empty.
        QCOMPARE(messages.size(), 2);
        QVERIFY(messages.at(0)
                    .toObject()
                    .value(QStringLiteral("content"))
                    .toString()
                    .startsWith(QStringLiteral("# Environment")));
        QVERIFY(messages.at(0)
                    .toObject()
                    .value(QStringLiteral("content"))
                    .toString()
                    .contains(QStringLiteral("## Memory Extraction (Important)")));
        QCOMPARE(messages.at(1).toObject().value(QStringLiteral("content")).toString(),
            QStringLiteral("What now?"));

        const ProcessLog log = h.logs().first();
        // An API run is logged with a command of "API:" plus the connector type and the model as
        // its one argument.
        QCOMPARE(log.command, QStringLiteral("API:openaiCompatible"));
        QCOMPARE(log.args, QStringList {QStringLiteral("model=default")});
        QCOMPARE(log.status, ProcessStatus::completed);
        QCOMPARE(log.exitCode, std::optional<qint64>(0));
        QCOMPARE(log.messageId, std::optional(saved.first().id));
        QCOMPARE(log.tokenEstimate, std::optional<qint64>(1500));
        // Run ids start with the session id and the agent id, which is what the prefix matching in
        // the stop tests relies on.
        QVERIFY(log.id.startsWith(QStringLiteral("S1-A1-api-")));
        QCOMPARE(h.runner->status(QStringLiteral("A1")), AgentStatus::idle);
    }

    // A stop reaches a request the server holds open: the connection closes at once, the turn
    // ends as a stopped one (no reply, no error, the log cancelled) and the connector is free.
    void aStopAbortsTheRequest_data()
    {
        QTest::addColumn<int>("how"); // 0 the session's stop, 1 a force kill of the run, 2 quitting
        QTest::newRow("the session's stop") << 0;
        QTest::newRow("force kill of the run") << 1;
        QTest::newRow("quitting") << 2;
    }
    void aStopAbortsTheRequest()
    {
        QFETCH(int, how);
        RealServerTurns t;
        // A silent reply keeps the connection open with no answer, so the turn stays in flight
        // until something stops it.
        t.server.setDefaultReply(FakeHttpReply::silent());
        auto task = t.start();
        // Both waits are needed: the connection opening does not by itself mean the server has the
        // full request yet.
        QTRY_COMPARE(t.server.openConnections(), 1);
        QTRY_COMPARE(t.server.requests().size(), 1);
        QCOMPARE(t.h.runner->status(QStringLiteral("A1")), AgentStatus::speaking);
        const QString runId = t.h.logs().first().id;
        // The run must be registered with the process manager, otherwise none of the three stops
        // could reach it.
        QVERIFY(t.processes.runningIds().contains(runId));

        if (how == 0)
            t.processes.cancelAll(QStringLiteral("S1-"));
        else if (how == 1)
            t.processes.cancel(runId);
        else
            t.processes.stopAll();
        // The connection must close on its own after the stop; the silent reply would otherwise
        // hold it open.
        QTRY_COMPARE(t.server.openConnections(), 0);
        // A stopped turn ends with the stopped case, not a saved message and not another error.
        QCOMPARE(RealServerTurns::outcome(std::move(task)), std::optional(AgentRunnerError::Case::stopped));

        const ProcessLog log = t.h.logs().first();
        QCOMPARE(log.status, ProcessStatus::cancelled);
        QVERIFY(log.endTime);
        QVERIFY(t.h.storage.manager().messages().fetchMessages(QStringLiteral("S1")).isEmpty());
        QCOMPARE(t.h.runner->status(QStringLiteral("A1")), AgentStatus::idle);
        QVERIFY(t.h.connectorFree(QStringLiteral("ollama")));
        QVERIFY(!t.processes.runningIds().contains(runId));
    }

    // Stopped while it waits for its connector: it sends nothing once the connector is free.
    void aStopWhileWaitingForTheConnectorSendsNothing()
    {
        RealServerTurns t;
        t.server.setDefaultReply(FakeHttpReply::json(200, R"({"choices":[{"message":{"content":"late"}}]})"));
        // Holds the connector so the turn below blocks waiting for it; `held` is the release
        // callable that acquire() returned.
        auto held = runTask(t.h.mutex.acquire(QStringLiteral("ollama")));
        auto task = t.start();
        // The stop comes before the release, so the turn finds it stopped as soon as it gets the
        // connector.
        t.processes.cancelAll(QStringLiteral("S1-"));
        held();
        QCOMPARE(RealServerTurns::outcome(std::move(task)), std::optional(AgentRunnerError::Case::stopped));
        QVERIFY(t.server.requests().isEmpty());
        // No log either: a turn only gets a log entry once it sends, so a turn stopped while
        // waiting leaves none.
        QVERIFY(t.h.logs().isEmpty());
        QCOMPARE(t.h.runner->status(QStringLiteral("A1")), AgentStatus::idle);
        QVERIFY(t.h.connectorFree(QStringLiteral("ollama")));
    }

    // Another session's stop leaves the turn alone.
    void aStopOfAnotherSessionChangesNothing()
    {
        RealServerTurns t;
        // The 300 ms delay keeps the request open long enough for the other session's stop to land
        // while it is in flight.
        t.server.setDefaultReply(
            FakeHttpReply::json(200, R"({"choices":[{"message":{"content":"answered"}}]})").delayed(300));
        auto task = t.start();
        QTRY_COMPARE(t.server.requests().size(), 1);
        // "S2-" does not prefix this run's "S1-..." id, so the turn must go on and finish
        // normally.
        t.processes.cancelAll(QStringLiteral("S2-"));
        const QList<Message> saved = runTask(std::move(task));
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().content, QStringLiteral("answered"));
        QCOMPARE(t.h.logs().first().status, ProcessStatus::completed);
    }

    void failureIsRecorded()
    {
        RunnerHarness h;
        addAPIConnector(h, QStringLiteral("claude-api"), APIConnectorType::anthropic);
        // The next call to the fake sender throws this error instead of replying.
        h.sender.push(std::make_exception_ptr(APIError::unauthorized(QStringLiteral("Claude API"))));
        const QString error = h.failingTurn(h.agent(QStringLiteral("claude-api")), QStringLiteral("x"));
        QCOMPARE(error, APIError::unauthorized(QStringLiteral("Claude API")).description());
        const ProcessLog log = h.logs().first();
        QCOMPARE(log.status, ProcessStatus::failed);
        // A failed API turn is logged with exit code -1 and the error text as its stderr preview.
        QCOMPARE(log.exitCode, std::optional<qint64>(-1));
        QCOMPARE(log.stderrPreview, std::optional(error));
        // Without a model of its own the agent asks for the connector's first built-in model.
        QCOMPARE(
            h.sender.calls.first().model, Connector::defaultModels(QStringLiteral("claude-api")).first().id);
        // The chosen model also appears in the log, as its "model=" argument.
        QCOMPARE(log.args.first(), QStringLiteral("model=") + h.sender.calls.first().model);
        QVERIFY(h.storage.manager().messages().fetchMessages(QStringLiteral("S1")).isEmpty());
        QCOMPARE(h.runner->status(QStringLiteral("A1")), AgentStatus::idle);
        QVERIFY(h.connectorFree(QStringLiteral("claude-api")));
    }

    void promptText_data()
    {
        QTest::addColumn<QString>("prompt");
        // An empty string stands for "no speaker" and becomes std::nullopt in the test.
        QTest::addColumn<QString>("speaker"); // empty: none
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("stamped");
        // The prompt equals the newest stored user message, so it is not repeated and the speaker
        // label goes on the line already in the history.
        QTest::newRow("already in the window") << "earlier words"
                                               << "Mika"
                                               << "[Mika] said: earlier words" << false;
        // A new prompt with a speaker gets a label and a bracketed time stamp on a new paragraph,
        // hence the ending "] [Mika] said: ...".
        QTest::newRow("new, with speaker, time-stamped") << "new words"
                                                         << "Mika"
                                                         << "] [Mika] said: new words" << true;
        // With no speaker the new words just follow the history after a blank line.
        QTest::newRow("new, without speaker") << "new words"
                                              << ""
                                              << "earlier words\n\nnew words" << false;
    }
    void promptText()
    {
        QFETCH(QString, prompt);
        QFETCH(QString, speaker);
        QFETCH(QString, ending);
        QFETCH(bool, stamped);
        RunnerHarness h;
        addAPIConnector(h, QStringLiteral("ollama"), APIConnectorType::openaiCompatible);
        h.storage.addMessage("M1", QStringLiteral("S1"), MessageRole::User, QStringLiteral("earlier words"));
        // A JSON agent action in the history; the check below shows its content never reaches the
        // prompt.
        h.storage.addMessage("M2", QStringLiteral("S1"), MessageRole::Agent,
            QString::fromUtf8(R"({"action":"assign","assignees":["Ann"]})"),
            QStringLiteral("2026-01-01T10:00:01Z"), QStringLiteral("A1"));
        h.sender.pushText(QStringLiteral("ok"));
        h.turn(h.agent(QStringLiteral("ollama")), prompt, MessageRole::Agent,
            speaker.isEmpty() ? std::nullopt : std::optional(speaker));
        const QString sent = h.sender.calls.first().prompt;
        QVERIFY2(sent.endsWith(ending), qPrintable(sent));
        // Only the stamped case has exactly one blank line followed by "[", the start of its
        // stamp.
        QCOMPARE(sent.count(QStringLiteral("\n\n[")) == 1, stamped);
        QVERIFY(!sent.contains(QStringLiteral("assignees")));
    }

    // A session-wide budget: a message over "context.maxTokenEstimate" goes cut into later
    // requests, so one oversized paste cannot make every later request fail (HTTP 413).
    void oversizedHistoryMessageIsCut()
    {
        RunnerHarness h;
        addAPIConnector(h, QStringLiteral("ollama"), APIConnectorType::openaiCompatible);
        // With a budget of 100, each history message is cut to 400 characters, as the checks below
        // show.
        h.storage.manager().sessionSettings().set(
            QStringLiteral("S1"), QStringLiteral("context.maxTokenEstimate"), QStringLiteral("100"));
        // A 5000-character paste, far over the budget, that must arrive cut and with the marker.
        h.storage.addMessage("M1", QStringLiteral("S1"), MessageRole::User, QString(5000, QLatin1Char('y')));
        h.storage.addMessage("M2", QStringLiteral("S1"), MessageRole::User, QStringLiteral("next"),
            QStringLiteral("2026-01-01T10:00:01Z"));
        h.sender.pushText(QStringLiteral("ok"));
        h.turn(h.agent(QStringLiteral("ollama")), QStringLiteral("next"));
        const QString sent = h.sender.calls.first().prompt;
        QVERIFY2(sent.contains(QString(400, QLatin1Char('y')) + QStringLiteral("…[truncated]")), qPrintable(sent));
        // No run of 401 "y" characters, so nothing past the first 400 leaks into the prompt.
        QVERIFY(!sent.contains(QString(401, QLatin1Char('y'))));
    }

    // Two turns on one API connector: the one that waits is sent and recorded only once the other
    // ended.
    void turnsOnOneConnectorRunOneAfterAnother()
    {
        RunnerHarness h;
        h.addBob();
        addAPIConnector(h, QStringLiteral("ollama"), APIConnectorType::openaiCompatible);
        h.sender.pushText(QStringLiteral("first"));
        h.sender.pushText(QStringLiteral("second"));
        // The fake sender keeps its first call open until this flag is cleared, so whichever turn
        // takes the connector first stays in flight.
        h.sender.holdFirst = true;
        Agent bob = h.agent(QStringLiteral("ollama"));
        bob.id = QStringLiteral("B1");
        bob.name = QStringLiteral("Bob");
        // Both tasks start at once and compete for the one "ollama" connector mutex.
        auto first = h.runner->executeAgent(h.agent(QStringLiteral("ollama")), QStringLiteral("S1"),
            QStringLiteral("a"), MessageRole::Agent, std::nullopt, std::nullopt, {}, std::nullopt);
        auto second = h.runner->executeAgent(bob, QStringLiteral("S1"), QStringLiteral("b"),
            MessageRole::Agent, std::nullopt, std::nullopt, {}, std::nullopt);
        // Whichever takes the connector first (the two start together, so either may) sends its
        // request; the other, given time to overtake it, still waits.
        const auto speaking = [&](const QString &id) { return h.runner->status(id) == AgentStatus::speaking; };
        QTRY_VERIFY(speaking(QStringLiteral("A1")) || speaking(QStringLiteral("B1")));
        const bool aliceFirst = speaking(QStringLiteral("A1"));
        // Exactly one log: only the turn holding the connector has been sent and recorded.
        QTRY_COMPARE(h.logs().size(), 1);
        // Gives the waiting turn 100 ms in which it could overtake; the checks after show it did
        // not.
        QTest::qWait(100);
        QCOMPARE(h.sender.calls.size(), 1);
        QCOMPARE(h.logs().size(), 1);
        QCOMPARE(h.runner->status(aliceFirst ? QStringLiteral("B1") : QStringLiteral("A1")), AgentStatus::thinking);
        h.sender.holdFirst = false;
        // Replies go out in send order, so the turn that took the connector first gets "first",
        // whichever agent that was.
        QCOMPARE(runTask(std::move(first)).first().content,
            aliceFirst ? QStringLiteral("first") : QStringLiteral("second"));
        QCOMPARE(runTask(std::move(second)).first().content,
            aliceFirst ? QStringLiteral("second") : QStringLiteral("first"));
        QCOMPARE(h.logs().size(), 2);
    }

    void memoryOnlyReplyAndMutexTimeout()
    {
        RunnerHarness h;
        addAPIConnector(h, QStringLiteral("ollama"), APIConnectorType::openaiCompatible);
        h.sender.pushText(QStringLiteral(
            "<memories>[{\"category\":\"emotion\",\"content\":\"Happy\",\"about\":\"User\"}]</memories>"));
        const QList<Message> saved = h.turn(h.agent(QStringLiteral("ollama")), QStringLiteral("x"));
        // A reply that holds only memories is saved as this fixed text in place of empty content.
        QCOMPARE(saved.first().content, QStringLiteral("（メモリー抽出のみを実行しました）"));
        QCOMPARE(saved.first().metadata.tokenEstimate, std::optional<qint64>(8));

        // Holds the connector so that the next turn cannot get it within its 20 ms wait.
        const auto release = runTask(h.mutex.acquire(QStringLiteral("ollama")));
        const QString error = h.failingTurn(h.agent(QStringLiteral("ollama")), QStringLiteral("y"),
            MessageRole::Reaction, std::chrono::milliseconds(20));
        // Released only after the failing turn returned, so the mutex was held for the whole wait.
        release();
        QCOMPARE(error, QStringLiteral("Connector mutex timeout for ollama"));
        // Still one log, from the first turn: a mutex timeout leaves no entry.
        QCOMPARE(h.logs().size(), 1);
        QCOMPARE(h.runner->status(QStringLiteral("A1")), AgentStatus::idle);
    }
};

// The tests need no GUI, only a core application with its event loop for the coroutines and
// network I/O.
QTEST_GUILESS_MAIN(TestAPITurn)
#include "tst_APITurn.moc"

#include "connectors/ProcessManager.h"
#include "runner/RunnerHarness.h"
#include "storage/MessageRepository.h"
#include "support/ProcessProbe.h"

#include <QFile>
#include <QTest>

namespace {

// One turn whose end the test waits for while it acts meanwhile.
QCoro::Task<> turnUntilDone(AgentRunner *runner, Agent agent, QString *failure, bool *done)
{
    try {
        co_await runner->executeAgent(agent, QStringLiteral("S1"), QStringLiteral("hello"), MessageRole::Agent,
            std::nullopt, std::nullopt, {}, std::nullopt);
    } catch (const Error &error) {
        *failure = error.description();
    }
    *done = true;
}

} // namespace

// Turns through the real process manager and scripts that behave like the tools.
class TestRealToolTurn : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The gemini script fails unless GEMINI.md is in its folder and that folder is trusted.
    void geminiFindsItsInstructionsAndTrust()
    {
        ProcessManager manager;
        RunnerHarness h(&manager);
        h.setConnectorPath(QStringLiteral("gemini"), RunnerHarness::tool(QStringLiteral("runner-gemini.sh")));
        const QList<Message> saved = h.turn(h.agent(QStringLiteral("gemini")), QStringLiteral("hello"),
            MessageRole::Agent, std::nullopt, {}, std::nullopt, 20000);
        QCOMPARE(saved.size(), 1);
        QVERIFY2(saved.first().content.startsWith(QStringLiteral("GEMINI.md has ")),
            qPrintable(saved.first().content));
        const QString workspace = h.sandbox.baseDir() + QStringLiteral("/S1");
        QVERIFY(!QFile::exists(workspace + QStringLiteral("/GEMINI.md")));
        QVERIFY(QFile::exists(workspace + QStringLiteral("/NOTES.md")));
        QCOMPARE(h.toolSession(), std::optional<QString>(QStringLiteral("gemini-session-1")));
        // The file the run wrote is recorded with the reply.
        QVERIFY(saved.first().metadata.workspaceFiles);
        QCOMPARE(saved.first().metadata.workspaceFiles->first().fileName, QStringLiteral("reply.txt"));
        QCOMPARE(h.logs().first().status, ProcessStatus::completed);
    }

    // A tool that never answers is stopped at the session's time limit; nothing is left running.
    void hangingToolTimesOut()
    {
        ProcessManager manager(std::chrono::milliseconds(200));
        RunnerHarness h(&manager);
        h.setConnectorPath(QStringLiteral("codex"), RunnerHarness::tool(QStringLiteral("hang.sh")));
        h.storage.manager().sessionSettings().set(
            QStringLiteral("S1"), QStringLiteral("cli.timeoutMs"), QStringLiteral("300"));
        QCOMPARE(h.failingTurn(h.agent(QStringLiteral("codex")), QStringLiteral("x")),
            QStringLiteral("CLI process timed out after 300ms"));
        const QList<qint64> pids
            = ProcessProbe::readPids(h.sandbox.baseDir() + QStringLiteral("/S1/hang.pid"));
        QCOMPARE(pids.size(), 1);
        QVERIFY(!ProcessProbe::processAlive(pids.first()));
        QVERIFY(manager.runningIds().isEmpty());
        QCOMPARE(h.logs().first().status, ProcessStatus::failed);
        QCOMPARE(h.runner->status(QStringLiteral("A1")), AgentStatus::idle);
    }

    // Stopping a gemini turn: the tool exits 0 with nothing on SIGTERM, which must not read as
    // a reply (it used to be stored as the empty-output placeholder, the run "completed").
    void stoppedGeminiTurnLeavesNoReply()
    {
        ProcessManager manager(std::chrono::milliseconds(2000));
        RunnerHarness h(&manager);
        h.setConnectorPath(QStringLiteral("gemini"), RunnerHarness::tool(QStringLiteral("exit-zero-on-term.sh")));
        QString failure;
        bool done = false;
        QCoro::Task<> running = turnUntilDone(h.runner.get(), h.agent(QStringLiteral("gemini")), &failure, &done);
        const QString pidFile = h.sandbox.baseDir() + QStringLiteral("/S1/stop.pid");
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pidFile), 10000);
        // As the chat's stop button does: every run of the session.
        manager.cancelAll(QStringLiteral("S1-"));
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QCOMPARE(failure, QStringLiteral("CLI process was stopped"));
        QVERIFY(h.storage.manager().messages().fetchMessages(QStringLiteral("S1")).isEmpty());
        QCOMPARE(h.logs().first().status, ProcessStatus::cancelled);
        QCOMPARE(h.logs().first().exitCode, std::optional<qint64>(0));
        QCOMPARE(h.runner->status(QStringLiteral("A1")), AgentStatus::idle);
        QVERIFY(h.connectorFree(QStringLiteral("gemini")));
    }

    // A tool that floods its output without end is still stopped at its time limit, and what
    // it printed is bounded.
    void timeLimitHoldsWhileOutputFloods()
    {
        ProcessManager manager(std::chrono::milliseconds(500));
        RunnerHarness h(&manager);
        h.setConnectorPath(QStringLiteral("codex"), RunnerHarness::tool(QStringLiteral("endless-output.sh")));
        h.storage.manager().sessionSettings().set(
            QStringLiteral("S1"), QStringLiteral("cli.timeoutMs"), QStringLiteral("1000"));
        QCOMPARE(h.failingTurn(h.agent(QStringLiteral("codex")), QStringLiteral("x")),
            QStringLiteral("CLI process timed out after 1000ms"));
        QVERIFY(manager.runningIds().isEmpty());
        QCOMPARE(h.logs().first().status, ProcessStatus::failed);
    }

    // A tool that writes more than is kept: the reply is the result it printed last, read from
    // the kept end of its output; when that holds no result the turn fails with the size, for
    // every role that runs the tools (replies, reactions, routing), and nothing is stored.
    void outputPastTheCaptureLimit_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<bool>("defaultLimits"); // else a 64 KiB head and a 16 KiB tail
        QTest::addColumn<QString>("failure"); // empty: the reply is "final answer"

        const QString tooLarge
            = QStringLiteral("Ann: 出力が大きすぎます（%1）。応答を読み取れませんでした。");
        QTest::newRow("claude, result after 10 MB") << "claude"
                                                    << "agent"
                                                    << "reply" << qint64(10000000) << true << "";
        QTest::newRow("claude, a 10 MB result")
            << "claude"
            << "agent"
            << "huge-reply" << qint64(10000000) << true << tooLarge.arg("10 MB");
        QTest::newRow("codex, last message after the flood") << "codex"
                                                             << "agent"
                                                             << "reply" << qint64(400000) << false << "";
        QTest::newRow("gemini, response after the flood") << "gemini"
                                                          << "agent"
                                                          << "reply" << qint64(400000) << false << "";
        QTest::newRow("gemini, no response")
            << "gemini"
            << "agent"
            << "no-result" << qint64(400000) << false << tooLarge.arg("400 kB");
        QTest::newRow("codex, the message is the flood")
            << "codex"
            << "agent"
            << "huge-reply" << qint64(400000) << false << tooLarge.arg("400 kB");
        QTest::newRow("reaction, result after the flood") << "claude"
                                                          << "reaction"
                                                          << "reply" << qint64(400000) << false << "";
        QTest::newRow("reaction, no result")
            << "claude"
            << "reaction"
            << "no-result" << qint64(400000) << false << tooLarge.arg("400 kB");
        QTest::newRow("routing, no result")
            << "codex"
            << "facilitator_internal"
            << "no-result" << qint64(400000) << false << tooLarge.arg("400 kB");
    }
    void outputPastTheCaptureLimit()
    {
        QFETCH(QString, tool);
        QFETCH(QString, role);
        QFETCH(QString, ending);
        QFETCH(qint64, bytes);
        QFETCH(bool, defaultLimits);
        QFETCH(QString, failure);

        ProcessManager manager;
        if (!defaultLimits)
            manager.setCaptureLimit(64 * 1024, 16 * 1024);
        RunnerHarness h(&manager);
        h.setConnectorPath(tool, RunnerHarness::tool(QStringLiteral("flood-then-reply.sh")));
        h.storage.manager().sessions().setCliSessionId(
            QStringLiteral("S1"), QStringLiteral("A1"), QStringLiteral("old"));
        const MessageRole messageRole = *MessageRole::fromRawValue(role);
        const QString prompt = QStringLiteral("flood %1 %2 %3").arg(tool).arg(bytes).arg(ending);

        QString failed;
        QList<Message> saved;
        try {
            saved = h.turn(h.agent(tool), prompt, messageRole, std::nullopt, {}, std::nullopt, 120000);
        } catch (const Error &error) {
            failed = error.description();
        }
        QCOMPARE(failed, failure);
        const ProcessLog log = h.logs().first();
        QVERIFY2(log.stdoutPreview.value_or(QString()).endsWith(QStringLiteral(" more bytes were not kept]")),
            qPrintable(log.stdoutPreview.value_or(QString()).right(100)));
        QCOMPARE(h.runner->status(QStringLiteral("A1")), AgentStatus::idle);
        QVERIFY(h.connectorFree(tool));

        if (failure.isEmpty()) {
            QCOMPARE(saved.size(), 1);
            QCOMPARE(saved.first().content, QStringLiteral("final answer"));
            QCOMPARE(log.status, ProcessStatus::completed);
            QCOMPARE(log.messageId, std::optional(saved.first().id));
            // Replies keep the tool's session; reactions and routing run apart from it.
            QCOMPARE(h.toolSession(),
                std::optional(
                    QString::fromLatin1(messageRole == MessageRole::Agent ? "cut-session" : "old")));
            return;
        }
        QVERIFY(h.storage.manager().messages().fetchMessages(QStringLiteral("S1")).isEmpty());
        QCOMPARE(log.status, ProcessStatus::failed);
        QCOMPARE(log.messageId, std::nullopt);
        QVERIFY2(log.stderrPreview.value_or(QString()).startsWith(failure),
            qPrintable(log.stderrPreview.value_or(QString())));
        QCOMPARE(h.toolSession(), std::optional(QStringLiteral("old")));
    }
};

QTEST_GUILESS_MAIN(TestRealToolTurn)
#include "tst_RealToolTurn.moc"

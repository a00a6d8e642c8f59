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
};

QTEST_GUILESS_MAIN(TestRealToolTurn)
#include "tst_RealToolTurn.moc"

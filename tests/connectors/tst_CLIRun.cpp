/*
 * Runs each adapter's built command against fake shell scripts from the fixtures folder through a
 * real process manager, then reads the reply and session id back with the same adapter. runCommand
 * follows a caller's order of steps: write the temporary files, spawn the process, remove the
 * files on both the normal and the exception path, then list what is left in the working folder.
 * One test covers normal and oversized prompts and system prompts; the other lowers the capture
 * limit so the reply must be found at the end of a cut stream.
 */
#include "connectors/CLIAdapter.h"
#include "connectors/ProcessManager.h"
#include "support/RunTask.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Pairs the process result with the folder listing taken after the temporary files were removed.
struct RunOutcome
{
    ProcessResult result;
    QStringList leftInWorkspace; // files the run left behind
};

// What a caller does with a built command: write its files, run it, remove its files.
QCoro::Task<RunOutcome> runCommand(ProcessManager *manager, CLICommand command, QString cwd)
{
    // The files must exist before spawn, since arguments can name them, as the system prompt file
    // does.
    command.writeTemporaryFiles();
    RunOutcome outcome;
    try {
        outcome.result = co_await manager->spawn(QStringLiteral("run-1"), command.executable,
            command.arguments, cwd, std::nullopt, {}, {}, command.standardInput);
    } catch (...) {
        command.removeTemporaryFiles();
        throw;
    }
    command.removeTemporaryFiles();
    // Hidden files are listed too, so a dot-file left in the folder also fails the emptiness
    // check.
    outcome.leftInWorkspace = QDir(cwd).entryList(QDir::Files | QDir::Hidden);
    co_return outcome;
}

} // namespace

class TestCLIRun : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runsEachToolAndReadsItBack_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<int>("promptSize");
        QTest::addColumn<int>("systemSize"); // -1: none
        QTest::addColumn<QString>("sessionId"); // empty: a new session
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("readSessionId");

        const int large = 150000; // over the kernel's 128 KiB limit for one argument
        QTest::newRow("claude, small") << "claude" << 10 << 5 << ""
                                       << "prompt 10, system 5"
                                       << "claude-new-session";
        QTest::newRow("claude, large prompt and system prompt")
            << "claude" << large << large << "s-1" << QStringLiteral("prompt %1, system %1").arg(large)
            << "s-1";
        QTest::newRow("codex, small") << "codex" << 10 << -1 << ""
                                      << "prompt 10, sandbox workspace-write"
                                      << "codex-new-thread";
        // The fake tool reports 150022 prompt characters here, 22 more than the 150000 prompt, so
        // the 20-character system prompt travels inside the prompt, plus 2 more characters.
        QTest::newRow("codex, large with system prompt")
            << "codex" << large << 20 << ""
            << QStringLiteral("prompt %1, sandbox workspace-write").arg(large + 22) << "codex-new-thread";
        // A resumed run reads back the same thread id it was given, instead of a new one.
        QTest::newRow("codex, resumed large")
            << "codex" << large << -1 << "t-9"
            << QStringLiteral("prompt %1, sandbox workspace-write").arg(large) << "t-9";
        QTest::newRow("gemini, small") << "gemini" << 10 << -1 << "g-2"
                                       << "prompt 10"
                                       << "g-2";
        QTest::newRow("gemini, large") << "gemini" << large << -1 << ""
                                       << QStringLiteral("prompt %1").arg(large) << "gemini-new-session";
    }
    void runsEachToolAndReadsItBack()
    {
        QFETCH(QString, tool);
        QFETCH(int, promptSize);
        QFETCH(int, systemSize);
        QFETCH(QString, sessionId);
        QFETCH(QString, reply);
        QFETCH(QString, readSessionId);

        QTemporaryDir workspace;
        QVERIFY(workspace.isValid());
        Connector connector;
        connector.command = tool;
        connector.path = QStringLiteral(COLLOQUIN_FIXTURES_DIR "/tools/fake-") + tool + QStringLiteral(".sh");
        AdapterOptions options;
        options.cwd = workspace.path();
        if (systemSize >= 0)
            options.systemPrompt = QString(systemSize, QLatin1Char('s'));
        if (!sessionId.isEmpty())
            options.cliSessionId = sessionId;

        const CLIAdapter &adapter = CLIAdapter::forCommand(tool, connector);
        const CLICommand command = adapter.buildCommand(
            QStringLiteral("some-model"), connector, QString(promptSize, QLatin1Char('p')), options);
        ProcessManager manager;
        // A 20 second allowance covers the large rows.
        const RunOutcome outcome = runTask(runCommand(&manager, command, workspace.path()), 20000);
        QCOMPARE(outcome.result.exitCode, 0);
        QCOMPARE(adapter.parseOutput(outcome.result.standardOutput), reply);
        QCOMPARE(adapter.extractSessionId(outcome.result.standardOutput), std::optional(readSessionId));
        // The run and the removal together must leave the workspace empty.
        QCOMPARE(outcome.leftInWorkspace, QStringList());
    }

    // Past the capture limit the reply is read from the result the tool printed last; when what
    // was kept holds none, there is no output to read at all (never the cut text as a reply).
    void cutOutputIsReadFromItsEnd_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("readable");
        for (const char *tool : {"claude", "gemini", "codex"}) {
            QTest::addRow("%s, result after the flood", tool) << tool << "reply" << true;
            QTest::addRow("%s, the result is the flood", tool) << tool << "huge-reply" << false;
            QTest::addRow("%s, no result", tool) << tool << "no-result" << false;
        }
    }
    void cutOutputIsReadFromItsEnd()
    {
        QFETCH(QString, tool);
        QFETCH(QString, ending);
        QFETCH(bool, readable);

        QTemporaryDir workspace;
        QVERIFY(workspace.isValid());
        Connector connector;
        connector.command = tool;
        connector.path = QStringLiteral(COLLOQUIN_FIXTURES_DIR "/tools/flood-then-reply.sh");
        AdapterOptions options;
        options.cwd = workspace.path();
        const CLIAdapter &adapter = CLIAdapter::forCommand(tool, connector);
        const CLICommand command = adapter.buildCommand(
            std::nullopt, connector, QStringLiteral("flood %1 400000 %2").arg(tool, ending), options);
        ProcessManager manager;
        // With these limits, the flood is expected to come back cut, as checked below.
        manager.setCaptureLimit(64 * 1024, 16 * 1024);
        const RunOutcome outcome = runTask(runCommand(&manager, command, workspace.path()), 20000);
        QCOMPARE(outcome.result.exitCode, 0);
        QVERIFY(outcome.result.stdoutCut());

        // When the kept text holds no whole result, readableOutput gives nothing instead of the
        // truncated text.
        const std::optional<QString> output = adapter.readableOutput(outcome.result);
        QCOMPARE(output.has_value(), readable);
        if (!readable)
            return;
        const QString reply = QStringLiteral("final answer");
        QCOMPARE(adapter.parseOutput(*output), reply);
        QCOMPARE(adapter.parseMessages(*output), QStringList {reply});
        // The session id is also read from the kept end of the output.
        QCOMPARE(adapter.extractSessionId(*output), std::optional(QStringLiteral("cut-session")));
    }
};

QTEST_GUILESS_MAIN(TestCLIRun)
#include "tst_CLIRun.moc"

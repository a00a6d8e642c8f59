/*
 * Checks how a CLI turn is launched rather than how its reply is read. It covers the working
 * folder and the instruction files written there, and their owner-only permissions. It also covers
 * what travels on standard input versus in the arguments, and the environment. Further tests cover
 * stateless reaction and routing runs, claude's skipping of an unchanged core prompt, a mutex
 * timeout, and failures before any output. The rest cover a record cancelled mid-run, workspace
 * files becoming artifacts, and how the prompt text is assembled from history. Callbacks passed to
 * the FakeLauncher run while the fake process is running, so they can see files that exist only
 * during the run.
 */
#include "runner/AgentRunnerError.h"
#include "runner/RunnerHarness.h"
#include "storage/MessageRepository.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

namespace {

// An unopenable or missing file reads as an empty string, so callers can compare against an empty
// string to check that a file does not exist.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QString claudeReply(const QString &session = QStringLiteral("s-1"))
{
    return QString::fromUtf8(R"({"type":"result","is_error":false,"result":"ok","session_id":"%1"})")
        .arg(session);
}

// Holds a thread start and one agent message with no turn.completed line, which is still accepted
// as a reply "ok".
QString codexReply()
{
    return QString::fromUtf8(
        R"({"type":"thread.started","thread_id":"t-1"})"
        "\n"
        R"({"type":"item.completed","item":{"id":"i","type":"agent_message","text":"ok"}})"
        "\n");
}

// Returns the argument that follows the flag. It returns empty when the flag is absent or is the
// last argument, so an empty result also means the flag was not passed.
QString argumentAfter(const QStringList &args, const QString &flag)
{
    const qsizetype at = args.indexOf(flag);
    return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
}

} // namespace

class TestCLITurnLaunch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // GEMINI.md and AGENTS.md hold the full prompt only during the run; claude's prompt goes to
    // a private file; the prompt itself travels on standard input.
    void instructionFilesExistOnlyDuringTheRun_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("file"); // empty: none
        QTest::newRow("gemini") << "gemini"
                                << "GEMINI.md";
        QTest::newRow("codex") << "codex"
                               << "AGENTS.md";
        QTest::newRow("claude") << "claude"
                                << "";
    }
    void instructionFilesExistOnlyDuringTheRun()
    {
        QFETCH(QString, tool);
        QFETCH(QString, file);
        RunnerHarness h;
        QString seenFile;
        QFile::Permissions seenPermissions;
        QString seenPrivate;
        // The callback runs during the fake run, the only time the instruction files exist, so
        // their contents and permissions are captured there.
        h.fakeLauncher.pushResult(0,
            tool == QLatin1String("claude")      ? claudeReply()
                : tool == QLatin1String("codex") ? codexReply()
                                                 : QStringLiteral("ok"),
            {}, [&](const FakeLauncher::Call &call) {
                if (!file.isEmpty()) {
                    // This dereferences the call's optional working folder, so it relies on every
                    // launch setting one.
                    seenFile = readText(*call.cwd + QLatin1Char('/') + file);
                    seenPermissions = QFileInfo(*call.cwd + QLatin1Char('/') + file).permissions();
                }
                const QString privateFile = argumentAfter(call.args, QStringLiteral("--system-prompt-file"));
                if (!privateFile.isEmpty())
                    seenPrivate = readText(privateFile);
            });
        // The prompt starts with "--". The loop below checks that it appears on standard input and
        // never in any argument, where it could be read as a flag.
        h.turn(h.agent(tool), QStringLiteral("-- help me"));

        const FakeLauncher::Call &call = h.fakeLauncher.calls.first();
        // Each session works in a folder named after it under the sandbox's base folder.
        const QString workspace = h.sandbox.baseDir() + QStringLiteral("/S1");
        QCOMPARE(*call.cwd, workspace);
        QVERIFY(call.input && QString::fromUtf8(*call.input).contains(QStringLiteral("-- help me")));
        for (const QString &arg : call.args)
            QVERIFY(!arg.contains(QStringLiteral("-- help me")));
        // A notes file is created with default content when none exists.
        QCOMPARE(readText(workspace + QStringLiteral("/NOTES.md")), QStringLiteral("# Notes\n"));
        // The instructions and notes carry the system prompt and the user's memories.
        const QFile::Permissions ownerOnly
            = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
        QCOMPARE(QFileInfo(workspace + QStringLiteral("/NOTES.md")).permissions(), ownerOnly);
        // The folder gets owner read, write and execute permissions; the files inside get owner
        // read and write only.
        QCOMPARE(QFileInfo(workspace).permissions(), ownerOnly | QFile::ExeOwner | QFile::ExeUser);
        if (!file.isEmpty()) {
            QCOMPARE(seenPermissions, ownerOnly);
            QVERIFY(seenFile.startsWith(
                QStringLiteral("# Environment\nYou are an AI agent running on the Linux desktop app")));
            // The instruction file is removed once the run ends.
            QVERIFY(!QFile::exists(workspace + QLatin1Char('/') + file));
        }
        if (tool == QLatin1String("claude")) {
            QVERIFY(seenPrivate.startsWith(QStringLiteral("# Environment")));
            // claude's prompt file is removed after the run and lies outside the workspace the
            // tool can see.
            QVERIFY(!QFile::exists(argumentAfter(call.args, QStringLiteral("--system-prompt-file"))));
            QVERIFY(!argumentAfter(call.args, QStringLiteral("--system-prompt-file")).startsWith(workspace));
        }
        // For codex the prompt on standard input begins with the environment text, ahead of the
        // user's words.
        if (tool == QLatin1String("codex"))
            QVERIFY(QString::fromUtf8(*call.input).startsWith(QStringLiteral("# Environment")));
        // GEMINI_CLI_HOME is set only for gemini. A call with no environment counts as an empty
        // one.
        QCOMPARE(
            call.env.value_or(ProcessLauncher::Environment {}).contains(QStringLiteral("GEMINI_CLI_HOME")),
            tool == QLatin1String("gemini"));
    }

    // A notes file the user already wrote is never replaced. Neither a turn nor ensureNotesFile
    // overwrites it, and ensureNotesFile recreates the default only after the file is deleted.
    void existingNotesAreKept()
    {
        RunnerHarness h;
        // Awaits the session's workspace path so the notes file can be written before any turn
        // runs.
        const QString workspace = runTask(h.sandbox.sessionWorkspace(QStringLiteral("S1")));
        QFile notes(workspace + QStringLiteral("/NOTES.md"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.write("mine");
        notes.close();
        h.fakeLauncher.pushResult(0, claudeReply());
        h.turn(h.agent(), QStringLiteral("hi"));
        QCOMPARE(readText(notes.fileName()), QStringLiteral("mine"));
        runTask(h.runner->ensureNotesFile(QStringLiteral("S1")));
        QCOMPARE(readText(notes.fileName()), QStringLiteral("mine"));
        QFile::remove(notes.fileName());
        runTask(h.runner->ensureNotesFile(QStringLiteral("S1")));
        QCOMPARE(readText(notes.fileName()), QStringLiteral("# Notes\n"));
    }

    // Routing and reaction runs: a throw-away folder (gone afterwards), no notes, no resume,
    // effort low, no tool session saved, no history.
    void reactionRunsAreStateless()
    {
        RunnerHarness h;
        h.storage.manager().sessions().setCliSessionId(
            QStringLiteral("S1"), QStringLiteral("A1"), QStringLiteral("keep"));
        // An earlier message exists, so the exact standard input checked below shows that history
        // is left out.
        h.storage.addMessage("M1", QStringLiteral("S1"), MessageRole::User, QStringLiteral("earlier"));
        h.fakeLauncher.pushResult(0, claudeReply(QStringLiteral("s-new")));
        const QList<Message> saved = h.turn(h.agent(), QStringLiteral("react"), MessageRole::Reaction);
        const FakeLauncher::Call &call = h.fakeLauncher.calls.first();
        // The folder sits under _ephemeral and is deleted once the run ends.
        QVERIFY(call.cwd->startsWith(h.sandbox.baseDir() + QStringLiteral("/_ephemeral/")));
        QVERIFY(!QFileInfo::exists(*call.cwd));
        QVERIFY(!call.args.contains(QStringLiteral("--resume")));
        QCOMPARE(argumentAfter(call.args, QStringLiteral("--effort")), QStringLiteral("low"));
        QVERIFY(call.args.contains(QStringLiteral("--no-session-persistence")));
        // The input is exactly the prompt, with no history and no framing.
        QCOMPARE(*call.input, QByteArray("react"));
        // The reply's session s-new is not saved, and the stored session "keep" is untouched.
        QCOMPARE(h.toolSession(), std::optional<QString>(QStringLiteral("keep")));
        QCOMPARE(saved.first().role, MessageRole(MessageRole::Reaction));
        QVERIFY(!saved.first().metadata.workspaceFiles);
        QCOMPARE(h.logs().first().role, QStringLiteral("reaction"));
    }

    // A resumed claude turn sends the core prompt only when it changed, and a failed run or a
    // routing run never counts as having delivered it.
    void claudeSkipsAnUnchangedCorePrompt()
    {
        RunnerHarness h;
        Agent ann = h.agent();
        // Scripts a claude reply with session s-1, runs one turn, ignores any thrown error, and
        // reports whether that launch passed a prompt file.
        auto sendsPrompt = [&](const Agent &who, int exitCode = 0, MessageRole role = MessageRole::Agent) {
            h.fakeLauncher.pushResult(exitCode, claudeReply(QStringLiteral("s-1")));
            try {
                h.turn(who, QStringLiteral("next"), role);
            } catch (const Error &) {
            }
            return h.fakeLauncher.calls.last().args.contains(QStringLiteral("--system-prompt-file"));
        };
        // With no stored session the prompt is always sent, and s-1 is stored afterward.
        QVERIFY(sendsPrompt(ann)); // first turn
        QVERIFY(!sendsPrompt(ann)); // resumed, unchanged
        ann.persona = QStringLiteral("A new persona");
        // The failing run does send the changed prompt, but it does not count as delivered.
        QVERIFY(sendsPrompt(ann, 1)); // changed, but the run fails: not delivered
        // The session is restored to s-1 so that the following turns are resumed ones.
        h.storage.manager().sessions().setCliSessionId(
            QStringLiteral("S1"), QStringLiteral("A1"), QStringLiteral("s-1"));
        // The routing run starts fresh and so sends the prompt, but that does not count as
        // delivering it to the resumed session.
        QVERIFY(sendsPrompt(ann, 0, MessageRole::FacilitatorInternal)); // routing runs are fresh anyway
        QVERIFY(sendsPrompt(ann)); // still changed for the resumed session
        // Once a successful resumed turn has delivered the changed prompt, the next turn skips it.
        QVERIFY(!sendsPrompt(ann));
    }

    void mutexTimeoutCreatesNothing()
    {
        RunnerHarness h;
        // The codex mutex is held for the whole turn. acquire yields a release callable that is
        // called after the turn gives up.
        const auto release = runTask(h.mutex.acquire(QStringLiteral("codex")));
        // The last argument limits how long the turn waits for the mutex, here 20 ms.
        const QString error = h.failingTurn(h.agent(QStringLiteral("codex")), QStringLiteral("x"),
            MessageRole::Reaction, std::chrono::milliseconds(20));
        release();
        QCOMPARE(error, QStringLiteral("Connector mutex timeout for codex"));
        // Timing out on the mutex happens before anything else, so no log is written, nothing is
        // launched and no throw-away folder is left.
        QVERIFY(h.logs().isEmpty());
        QVERIFY(h.fakeLauncher.calls.isEmpty());
        QVERIFY(!QDir(h.sandbox.baseDir() + QStringLiteral("/_ephemeral")).exists()
            || QDir(h.sandbox.baseDir() + QStringLiteral("/_ephemeral")).isEmpty());
        QCOMPARE(h.runner->status(QStringLiteral("A1")), AgentStatus::idle);
    }

    // A run that ends before its output is handled still closes its record as failed.
    void failuresBeforeOutputCloseTheLog_data()
    {
        QTest::addColumn<bool>("hang");
        // The column holds what a hanging tool wrote to standard error.
        QTest::addColumn<QString>("lastWords"); // what a hanging tool wrote to standard error
        QTest::addColumn<QString>("error");
        QTest::newRow("failed start") << false << "" << "Cannot start tool";
        QTest::newRow("time limit") << true << "" << "CLI process timed out after 50ms";
        // claude retrying a failing API past the limit: the user reads why, not only "timed out".
        QTest::newRow("time limit, the tool's last error line")
            << true << "Retrying in 8s…\n  API Error: 500 {\"type\":\"api_error\"}  \n\n"
            << "CLI process timed out after 50ms: API Error: 500 {\"type\":\"api_error\"}";
        // A 400-character last line is cut to its first 300 characters.
        QTest::newRow("time limit, a long last line is cut")
            << true << QString(400, QLatin1Char('e')) << "CLI process timed out after 50ms: " + QString(300, QLatin1Char('e'));
    }
    void failuresBeforeOutputCloseTheLog()
    {
        QFETCH(bool, hang);
        QFETCH(QString, lastWords);
        QFETCH(QString, error);
        RunnerHarness h;
        // The session setting is in milliseconds, so both time-limit rows expect "after 50ms".
        h.storage.manager().sessionSettings().set(
            QStringLiteral("S1"), QStringLiteral("cli.timeoutMs"), QStringLiteral("50"));
        if (hang)
            h.fakeLauncher.push(FakeLauncher::Hang {lastWords});
        else
            h.fakeLauncher.push(std::make_exception_ptr(ScriptedError(QStringLiteral("Cannot start tool"))));
        QCOMPARE(h.failingTurn(h.agent(QStringLiteral("gemini")), QStringLiteral("x")), error);
        const ProcessLog log = h.logs().first();
        QCOMPARE(log.status, ProcessStatus::failed);
        // The error text itself is stored as the stderr preview.
        QCOMPARE(log.stderrPreview, std::optional(error));
        QVERIFY(log.endTime && log.executionMs);
        // A time limit cancels the launched run exactly once. A failed start has nothing to
        // cancel.
        QCOMPARE(h.fakeLauncher.cancelled.size(), hang ? 1 : 0);
        // GEMINI.md is removed on both failure paths.
        QVERIFY(!QFile::exists(h.sandbox.baseDir() + QStringLiteral("/S1/GEMINI.md")));
        QCOMPARE(h.runner->status(QStringLiteral("A1")), AgentStatus::idle);
        QVERIFY(h.connectorFree(QStringLiteral("gemini")));
    }

    // A time limit of 0 is read as the default limit rather than an instant timeout, so the run is
    // never cancelled.
    void timeLimitOfZeroMeansTheDefault()
    {
        RunnerHarness h;
        h.storage.manager().sessionSettings().set(
            QStringLiteral("S1"), QStringLiteral("cli.timeoutMs"), QStringLiteral("0"));
        h.fakeLauncher.pushResult(0, claudeReply());
        h.turn(h.agent(), QStringLiteral("x"));
        QVERIFY(h.fakeLauncher.cancelled.isEmpty());
    }

    // A run the user stopped from the process monitor stays cancelled.
    void cancelledRecordStaysCancelled()
    {
        RunnerHarness h;
        // The callback marks the log row cancelled in the database while the run is in progress,
        // using the call's id as the row id.
        h.fakeLauncher.pushResult(0, claudeReply(), {}, [&](const FakeLauncher::Call &call) {
            h.storage.db().execute(
                QStringLiteral("UPDATE process_logs SET status = 'cancelled' WHERE id = ?"),
                {SQLiteValue::text(call.id)});
        });
        h.turn(h.agent(), QStringLiteral("x"));
        // A normal exit afterward keeps the cancelled status, and no message is linked to the
        // record.
        QCOMPARE(h.logs().first().status, ProcessStatus::cancelled);
        QVERIFY(!h.logs().first().messageId);
    }

    void workspaceFilesBecomeArtifacts()
    {
        RunnerHarness h;
        // The callback writes a 4-byte file into the workspace while the run is in progress.
        h.fakeLauncher.pushResult(0, claudeReply(), {}, [](const FakeLauncher::Call &call) {
            QFile out(*call.cwd + QStringLiteral("/chart.png"));
            out.open(QIODevice::WriteOnly);
            out.write("png!");
        });
        const QList<Message> saved = h.turn(h.agent(), QStringLiteral("draw"));
        const auto files = saved.first().metadata.workspaceFiles;
        QVERIFY(files.has_value());
        QCOMPARE(files->size(), 1);
        QCOMPARE(files->first().fileName, QStringLiteral("chart.png"));
        QCOMPARE(files->first().fileSize, 4);
        // The stored message's metadata equals the returned one's, file list included.
        QCOMPARE(h.storage.manager().messages().fetchMessages(QStringLiteral("S1")).first().metadata,
            saved.first().metadata);
    }

    // A fresh tool session gets the last 30 history messages, the prompt framed with the
    // speaker unless it is already among them; a resumed one gets the others' recent words.
    void promptText()
    {
        RunnerHarness h;
        h.addBob();
        // Stores 40 messages, M00 to M39, one minute apart. Even-numbered ones are from the user;
        // odd-numbered ones are from agent B1.
        for (int i = 0; i < 40; ++i)
            h.storage.addMessage(QStringLiteral("M%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("S1"),
                i % 2 ? MessageRole::Agent : MessageRole::User, QStringLiteral("line %1").arg(i),
                QStringLiteral("2026-01-01T10:%1:00Z").arg(i, 2, 10, QLatin1Char('0')),
                i % 2 ? std::optional<QString>(QStringLiteral("B1")) : std::nullopt);
        h.fakeLauncher.pushResult(0, codexReply());
        // "Mika" is the speaker name used to frame the user's words and the prompt.
        h.turn(h.agent(QStringLiteral("codex")), QStringLiteral("new question"), MessageRole::Agent,
            QStringLiteral("Mika"));
        QString input = QString::fromUtf8(*h.fakeLauncher.calls.last().input);
        QVERIFY(!input.contains(QStringLiteral("said: line 9\n")));
        QVERIFY(input.contains(QStringLiteral("] [Mika] said: line 10\n\n")));
        QVERIFY(input.endsWith(QStringLiteral("[Bob] said: line 39\n\n[Mika] said: new question")));

        // Already in the window: not repeated.
        h.fakeLauncher.pushResult(0, codexReply());
        // Clearing the session forces a fresh run, which sends history again.
        h.storage.manager().sessions().clearCliSessionId(QStringLiteral("S1"), QStringLiteral("A1"));
        h.turn(h.agent(QStringLiteral("codex")), QStringLiteral("line 38"), MessageRole::Agent,
            QStringLiteral("Mika"));
        input = QString::fromUtf8(*h.fakeLauncher.calls.last().input);
        QVERIFY(input.endsWith(QStringLiteral("said: ok")));

        // Resumed: the other members' words since the agent last spoke, then the stamped prompt.
        h.storage.manager().sessions().setCliSessionId(
            QStringLiteral("S1"), QStringLiteral("A1"), QStringLiteral("t"));
        // Another member's message stamped after the agent's last reply, so a resumed run includes
        // it.
        h.storage.addMessage("N1", QStringLiteral("S1"), MessageRole::Agent, QStringLiteral("from Bob"),
            QStringLiteral("2030-01-01T00:00:00Z"), QStringLiteral("B1"));
        h.fakeLauncher.pushResult(0, codexReply());
        h.turn(h.agent(QStringLiteral("codex")), QStringLiteral("go on"), MessageRole::Agent,
            QStringLiteral("Mika"));
        input = QString::fromUtf8(*h.fakeLauncher.calls.last().input);
        // A resumed run opens with the header for the other members' recent words, followed by
        // bracketed entries.
        QVERIFY(input.contains(QStringLiteral("【最近の他メンバーの発言】\n[")));
        QVERIFY(input.contains(QStringLiteral("[Bob] said: from Bob\n\n[")));
        // The prompt comes last, stamped with a bracketed prefix and the speaker's name.
        QVERIFY(input.endsWith(QStringLiteral("] [Mika] said: go on")));
    }

    void missingConnectorRow()
    {
        RunnerHarness h;
        // An unknown connector fails at once, and the agent is still returned to idle.
        QCOMPARE(h.failingTurn(h.agent(QStringLiteral("nosuchtool")), QStringLiteral("x")),
            QStringLiteral("Connector not found: nosuchtool"));
        QCOMPARE(h.runner->status(QStringLiteral("A1")), AgentStatus::idle);
    }
};

QTEST_GUILESS_MAIN(TestCLITurnLaunch)
#include "tst_CLITurnLaunch.moc"

/*
 * Tests for SandboxManager, which hands out per-session workspace folders, a private agents home
 * with per-tool environment variables, short-lived ephemeral folders and auth scripts opened
 * through a terminal. Each test builds a TempAppEnvironment first so that every path lands in a
 * throwaway tree, then drives the manager through its asynchronous tasks with runTask. A
 * RecordingTerminal stands in for the platform launcher and only records what was asked to open.
 * Git behaviour is checked by pointing the manager at fixture scripts or a missing binary, and by
 * running real git on the results with the helpers below.
 */
#include "connectors/SandboxError.h"
#include "connectors/SandboxManager.h"
#include "platform/TerminalLauncher.h"
#include "support/RecordingTerminal.h"
#include "support/RunTask.h"
#include "support/TempAppEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>

using namespace std::chrono_literals;

namespace {

// Builds an absolute path to a fixture script; the directory macro is a string literal joined to
// the folder at compile time.
QString tool(const char *name)
{
    return QStringLiteral(COLLOQUIN_FIXTURES_DIR "/tools/") + QLatin1String(name);
}

// Returns an empty string when the file cannot be opened, so a missing file compares equal to an
// empty one.
QString readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Creates parent folders first. The result of mkpath is ignored, so only a failed open or a short
// write makes this return false.
bool writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// Runs the real git in the given folder, waiting up to ten seconds. Only trimmed standard output
// is returned, and standard error is dropped, so a failure or timeout usually yields an empty
// string.
QString git(const QString &folder, const QStringList &args)
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("git"), args);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Returns only the permission bits, for example 040700 & 0777 gives 0700. The stat buffer is
// zero-initialised, so a failed stat yields 0 and any 0700 comparison fails instead of reading
// garbage.
int mode(const QString &path)
{
    struct stat info
    {
    };
    ::stat(QFile::encodeName(path).constData(), &info);
    return int(info.st_mode & 0777);
}

// Quoting as a shell reader expects it, written out independently of the code under test.
QString sq(QString value)
{
    // Wraps the value in single quotes and turns each inner quote into '\'' , so o'brien becomes
    // 'o'\''brien'; nothing inside is expanded by bash.
    return QLatin1Char('\'') + value.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

// Shared tail of both auth scripts. It exits 0 only when AUTH_FILE exists and holds more than 10
// bytes, the same threshold the signedInState rows probe with 10 and 11 bytes. Otherwise it waits
// for a key and exits 1.
const QStringList kResultCheck {
    "if [ -f \"$AUTH_FILE\" ] && [ \"$(wc -c < \"$AUTH_FILE\" 2>/dev/null)\" -gt 10 ]; then",
    "    echo \"\"",
    "    echo \"認証が完了しました。アプリに戻ってください。\"",
    "    sleep 2",
    "    exit 0",
    "else",
    "    echo \"\"",
    "    echo \"認証に失敗しました。再度お試しください。\"",
    "    read -n 1 -s -r -p \"Press any key to close...\"",
    "    exit 1",
    "fi",
};

} // namespace

class TestSandboxManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void foldersAndEnvironment()
    {
        TempAppEnvironment env;
        SandboxManager sandbox(std::make_shared<RecordingTerminal>());
        QCOMPARE(sandbox.baseDir(), env.appDataFolder() + "/sandboxes");
        QCOMPARE(sandbox.agentsHomeDir(), env.appDataFolder() + "/.agentshome");
        // Construction alone creates nothing on disk; folders appear only when a method needs
        // them.
        QVERIFY(!QFileInfo::exists(env.appDataFolder()));

        QVERIFY(sandbox.environment("claude").isEmpty());
        // Asking for any environment, even claude's empty one, creates the agents home with its
        // .codex and .gemini subfolders.
        QVERIFY(QFileInfo(sandbox.agentsHomeDir() + "/.codex").isDir());
        QVERIFY(QFileInfo(sandbox.agentsHomeDir() + "/.gemini").isDir());
        QCOMPARE(mode(sandbox.agentsHomeDir()), 0700);
        // Codex is pointed at the .codex subfolder, while gemini gets the home itself and keeps
        // its own .gemini folder beneath it.
        QCOMPARE(sandbox.environment("codex"),
            (QHash<QString, QString> {{"CODEX_HOME", sandbox.agentsHomeDir() + "/.codex"}}));
        QCOMPARE(sandbox.environment("gemini"),
            (QHash<QString, QString> {{"GEMINI_CLI_HOME", sandbox.agentsHomeDir()}}));
    }

    void workspaceIsAGitRepositoryDespiteUserConfig()
    {
        TempAppEnvironment env;
        // A user whose git signs every commit and whose hooks reject everything.
        QVERIFY(writeFile(env.root() + "/hooks/pre-commit", "#!/bin/sh\nexit 1\n"));
        // The hook is made executable so git would actually run it and reject the commit unless
        // hooks are skipped.
        QFile::setPermissions(env.root() + "/hooks/pre-commit", QFile::ReadOwner | QFile::ExeOwner);
        // Signing through /bin/false would fail any signed commit. The expected log shows how the
        // manager overrides both settings: -c commit.gpgsign=false and --no-verify.
        QVERIFY(writeFile(env.home() + "/.gitconfig",
            "[commit]\n\tgpgsign = true\n[core]\n\thooksPath = " + (env.root() + "/hooks").toUtf8()
                + "\n[gpg]\n\tprogram = /bin/false\n"));
        const QString gitLog = env.root() + "/git-calls.log";
        // The counting git fixture is expected to append each argument list to this file, one line
        // per call.
        qputenv("FAKE_GIT_LOG", gitLog.toUtf8());

        QString workspace;
        {
            // The scope ends before the checks so the manager is destroyed and no task is still
            // running.
            SandboxManager sandbox(std::make_shared<RecordingTerminal>(), tool("counting-git.sh"));
            // Two callers at once share one git run.
            auto first = sandbox.sessionWorkspace("S-1");
            auto second = sandbox.sessionWorkspace("S-1");
            workspace = runTask(std::move(first), 20000);
            QCOMPARE(runTask(std::move(second), 20000), workspace);
            // A later call after completion returns the same path without touching git.
            QCOMPARE(runTask(sandbox.sessionWorkspace("S-1")), workspace);
        }
        QCOMPARE(workspace, env.appDataFolder() + "/sandboxes/S-1");
        // Subject, author name and author e-mail come out fixed even though the user's config
        // would otherwise apply.
        QCOMPARE(git(workspace, {"log", "--format=%s|%an|%ae"}),
            QStringLiteral("init|Colloquin|noreply@colloquin.invalid"));
        QCOMPARE(git(workspace, {"symbolic-ref", "HEAD"}), QStringLiteral("refs/heads/main"));
        QCOMPARE(readAll(gitLog).split('\n', Qt::SkipEmptyParts),
            QStringList({"-c commit.gpgsign=false init -b main",
                "-c commit.gpgsign=false commit --allow-empty --no-verify -m init"}));

        // After a restart the existing repository is found without running git.
        SandboxManager restarted(std::make_shared<RecordingTerminal>(), tool("counting-git.sh"));
        QCOMPARE(runTask(restarted.sessionWorkspace("S-1")), workspace);
        // Still two lines: the restarted manager ran no git at all.
        QCOMPARE(readAll(gitLog).count('\n'), 2);
        // Cleared so later tests run with the real environment.
        qunsetenv("FAKE_GIT_LOG");
    }

    // Started from a shell inside another repository (or one of its hooks), the app inherits
    // git's location variables; the workspace must still get a repository of its own.
    void workspaceGitIgnoresAnotherRepositorysVariables()
    {
        TempAppEnvironment env;
        const QString other = env.root() + "/other";
        QVERIFY(QDir().mkpath(other));
        // The other repository has no commits, so a count of 0 later proves nothing was committed
        // into it.
        git(other, {"init", "-q", "-b", "main"});
        // These variables would redirect any git that inherits them into the other repository.
        qputenv("GIT_DIR", (other + "/.git").toUtf8());
        qputenv("GIT_WORK_TREE", other.toUtf8());
        qputenv("GIT_INDEX_FILE", (other + "/.git/index").toUtf8());
        QString workspace;
        {
            SandboxManager sandbox(std::make_shared<RecordingTerminal>());
            workspace = runTask(sandbox.sessionWorkspace("S-3"), 20000);
        }
        // Cleared before the checks so the git helper itself reaches the intended repositories.
        qunsetenv("GIT_DIR");
        qunsetenv("GIT_WORK_TREE");
        qunsetenv("GIT_INDEX_FILE");
        QCOMPARE(git(other, {"rev-list", "--all", "--count"}), QStringLiteral("0"));
        QCOMPARE(git(workspace, {"log", "--format=%s"}), QStringLiteral("init"));
    }

    void gitFailureFallsBackToManualStructure_data()
    {
        // One row where git cannot start and one where it never finishes.
        QTest::addColumn<QString>("gitProgram");
        QTest::newRow("git missing") << QStringLiteral("/nonexistent/git");
        QTest::newRow("git hangs") << tool("hanging-git.sh");
    }
    void gitFailureFallsBackToManualStructure()
    {
        QFETCH(QString, gitProgram);
        TempAppEnvironment env;
        // The third argument is the time after which git counts as failed. With 300 ms the hanging
        // row falls back well inside the 10 s task budget.
        SandboxManager sandbox(std::make_shared<RecordingTerminal>(), gitProgram, 300ms);
        // Registered before the call, and the message is expected once per row.
        QTest::ignoreMessage(
            QtCriticalMsg, QRegularExpression("^git init failed, falling back to manual structure: "));
        const QString workspace = runTask(sandbox.sessionWorkspace("S-2"), 10000);
        // The fallback lays out the minimal repository folders by hand.
        for (const char *sub : {"/.git/objects", "/.git/refs/heads", "/.git/refs/tags"})
            QVERIFY2(QFileInfo(workspace + QLatin1String(sub)).isDir(), sub);
        QCOMPARE(readAll(workspace + "/.git/HEAD"), QStringLiteral("ref: refs/heads/main\n"));
        // Once per session and process: no second attempt, no second log line.
        QCOMPARE(runTask(sandbox.sessionWorkspace("S-2")), workspace);
    }

    // Workspaces hold the tools' instructions, notes and copies of attachments, and the agents
    // home their sign-ins: only this user may enter them, those an earlier version left open
    // included (closed when next used).
    void foldersArePrivate()
    {
        TempAppEnvironment env;
        // A missing git forces the fallback, so this test needs no git.
        SandboxManager sandbox(std::make_shared<RecordingTerminal>(), QStringLiteral("/nonexistent/git"));
        const QString base = sandbox.baseDir();
        const QString home = sandbox.agentsHomeDir();
        // Pre-creates one workspace and the codex folder, then opens them to 0755.
        for (const QString &folder : QStringList {base + "/OLD", home + "/.codex"}) {
            QVERIFY(QDir().mkpath(folder));
            // Walks up by parent path until the app data folder, so for base/OLD it loosens OLD
            // and then sandboxes.
            for (QString open = folder; open != env.appDataFolder(); open = QFileInfo(open).path())
                QVERIFY(::chmod(QFile::encodeName(open).constData(), 0755) == 0);
        }

        // Reusing an existing workspace also tightens it and the base folder.
        QCOMPARE(runTask(sandbox.sessionWorkspace("OLD"), 20000), base + "/OLD");
        QCOMPARE(runTask(sandbox.sessionWorkspace("NEW"), 20000), base + "/NEW");
        // Tightens the agents home and its subfolders, including the loosened .codex.
        sandbox.ensureAgentsHome();
        const QString ephemeral = sandbox.createEphemeralDirectory();
        // Every folder the manager owns must end at 0700, with no group or other access.
        for (const QString &folder : QStringList {base, base + "/OLD", base + "/NEW", base + "/_ephemeral",
                 ephemeral, home, home + "/.codex", home + "/.gemini"})
            QVERIFY2(mode(folder) == 0700, qPrintable(folder));
    }

    void sessionIdsMustBePlainNames_data()
    {
        QTest::addColumn<QString>("sessionId");
        QTest::newRow("empty") << QString();
        QTest::newRow("dot") << QStringLiteral(".");
        QTest::newRow("dot dot") << QStringLiteral("..");
        QTest::newRow("slash") << QStringLiteral("a/b");
        QTest::newRow("climbing") << QStringLiteral("../escape");
        QTest::newRow("absolute") << QStringLiteral("/etc");
    }
    void sessionIdsMustBePlainNames()
    {
        QFETCH(QString, sessionId);
        TempAppEnvironment env;
        SandboxManager sandbox(std::make_shared<RecordingTerminal>());
        // Sentinels: a sibling workspace, and a folder that base/../escape would reach.
        QVERIFY(writeFile(sandbox.baseDir() + "/other/keep.txt", "keep"));
        QVERIFY(writeFile(env.appDataFolder() + "/escape/keep.txt", "keep"));

        // True only if running the task throws SandboxError with invalidSessionId. Finishing
        // normally or another error case gives false, and other exception types propagate and fail
        // the test.
        const auto refuses = [](auto task) {
            try {
                runTask(std::move(task));
            } catch (const SandboxError &error) {
                return error.errorCase() == SandboxError::Case::invalidSessionId;
            }
            return false;
        };
        QVERIFY(refuses(sandbox.sessionWorkspace(sessionId)));
        QVERIFY(refuses(sandbox.removeSessionSandbox(sessionId)));
        // This variant does not throw; it only logs a warning.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Refusing to remove the workspace"));
        sandbox.removeSessionWorkspace(sessionId);
        // Gives any background deletion time to run before the sentinels are checked.
        QTest::qWait(50);
        QVERIFY(QFileInfo::exists(sandbox.baseDir() + "/other/keep.txt"));
        QVERIFY(QFileInfo::exists(env.appDataFolder() + "/escape/keep.txt"));
    }

    void removingAWorkspace()
    {
        TempAppEnvironment env;
        // A missing git keeps any git call out of these removals.
        SandboxManager sandbox(std::make_shared<RecordingTerminal>(), QStringLiteral("/nonexistent/git"));
        QVERIFY(writeFile(sandbox.baseDir() + "/S-3/notes/a.txt", "a"));
        QVERIFY(writeFile(sandbox.baseDir() + "/S-4/b.txt", "b"));
        // A workspace that is a link to elsewhere: the link goes, its target stays.
        QVERIFY(writeFile(env.root() + "/outside/precious.txt", "p"));
        QVERIFY(QFile::link(env.root() + "/outside", sandbox.baseDir() + "/S-5"));

        // The whole tree goes, nested folders included, and the sibling S-4 is untouched.
        runTask(sandbox.removeSessionSandbox("S-3"));
        QVERIFY(!QFileInfo::exists(sandbox.baseDir() + "/S-3"));
        QVERIFY(QFileInfo::exists(sandbox.baseDir() + "/S-4/b.txt"));

        runTask(sandbox.removeSessionSandbox("S-5"));
        // Only the link is removed; the folder it pointed to keeps its content.
        QVERIFY(!QFileInfo(sandbox.baseDir() + "/S-5").isSymLink());
        QVERIFY(QFileInfo::exists(env.root() + "/outside/precious.txt"));

        // Through the session repository's interface, in the background.
        sandbox.removeSessionWorkspace("S-4");
        // Polled because the removal runs in the background.
        QTRY_VERIFY(!QFileInfo::exists(sandbox.baseDir() + "/S-4"));
        // Removing the last workspace keeps the base folder.
        QVERIFY(QFileInfo(sandbox.baseDir()).isDir());
    }

    void ephemeralFolders()
    {
        TempAppEnvironment env;
        SandboxManager sandbox(std::make_shared<RecordingTerminal>());
        const QString first = sandbox.createEphemeralDirectory();
        const QString second = sandbox.createEphemeralDirectory();
        QVERIFY(first.startsWith(sandbox.baseDir() + "/_ephemeral/"));
        QVERIFY(QFileInfo(first).isDir());
        QVERIFY(first != second);
        // The folder name must parse as a non-null UUID.
        QVERIFY(QUuid::fromString(QFileInfo(first).fileName()) != QUuid());
        QVERIFY(writeFile(sandbox.baseDir() + "/S-6/keep.txt", "keep"));

        // Only folders directly under _ephemeral are ever removed.
        for (const QString &path : QStringList {sandbox.baseDir() + "/S-6", sandbox.baseDir() + "/_ephemeral",
                 sandbox.baseDir() + "/_ephemeral/", sandbox.baseDir() + "/_ephemeral/../S-6"})
            runTask(sandbox.removeEphemeralDirectory(path));
        // Each candidate is refused: S-6 lies outside, _ephemeral with or without a slash is the
        // parent itself, and _ephemeral/../S-6 resolves back to S-6.
        QVERIFY(QFileInfo::exists(sandbox.baseDir() + "/S-6/keep.txt"));
        QVERIFY(QFileInfo(first).isDir());

        // Removing one ephemeral folder leaves its sibling.
        runTask(sandbox.removeEphemeralDirectory(first));
        QVERIFY(!QFileInfo::exists(first));
        QVERIFY(QFileInfo(second).isDir());

        // Expected exactly once; the second call below finds nothing and must stay silent.
        QTest::ignoreMessage(QtInfoMsg, "Cleaned up ephemeral directories");
        runTask(sandbox.removeAllEphemeralDirectories());
        QVERIFY(!QFileInfo::exists(sandbox.baseDir() + "/_ephemeral"));
        QVERIFY(QFileInfo::exists(sandbox.baseDir() + "/S-6/keep.txt"));
        runTask(sandbox.removeAllEphemeralDirectories()); // nothing there: no log line
    }

    void authScriptOnlyForCodexAndGemini()
    {
        TempAppEnvironment env;
        auto terminal = std::make_shared<RecordingTerminal>();
        SandboxManager sandbox(terminal);
        try {
            // Must throw before any script is written or any terminal opened.
            sandbox.openAuthTerminal("/usr/bin/claude", "claude");
            QFAIL("no error");
        } catch (const SandboxError &error) {
            QCOMPARE(error.errorCase(), SandboxError::Case::authNotSupported);
            QCOMPARE(error.description(),
                QStringLiteral("Connector 'claude' does not support sandboxed auth flow"));
        }
        QVERIFY(!QFileInfo::exists(SandboxManager::authScriptFolder() + "/colloquin-auth-claude.command"));
        QVERIFY(terminal->opened.isEmpty());
    }

    void authScriptQuotesHostilePaths_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("codex") << QStringLiteral("codex");
        QTest::newRow("gemini") << QStringLiteral("gemini");
    }
    void authScriptQuotesHostilePaths()
    {
        QFETCH(QString, command);
        TempAppEnvironment env;
        // Every outside value carries quotes, $ and backticks.
        const QString dataHome = env.root() + "/it's $(touch pwned) `touch pwned2` \"data\"";
        qputenv("XDG_DATA_HOME", dataHome.toUtf8());
        const QString toolPath = env.root() + "/bin $HOME/o'brien $(touch pwned)/" + command;
        QDir().mkpath(QFileInfo(toolPath).path());
        // The recording fixture is expected to write its working folder, the two home variables
        // and its arguments into RECORD_FILE, one per line.
        QVERIFY(QFile::copy(tool("record-tool.sh"), toolPath));
        QFile::setPermissions(toolPath, QFile::ReadOwner | QFile::ExeOwner);

        auto terminal = std::make_shared<RecordingTerminal>();
        SandboxManager sandbox(terminal);
        const QString home = sandbox.agentsHomeDir();
        const AuthScript script = sandbox.openAuthTerminal(toolPath, command);

        // With a runtime dir the script lives in its colloquin subfolder, named after the command.
        QCOMPARE(script.path, env.runtimeDir() + "/colloquin/colloquin-auth-" + command + ".command");
        QCOMPARE(mode(env.runtimeDir() + "/colloquin"), 0700);
        // The folder is private while the script is executable for launching.
        QCOMPARE(mode(script.path), 0755);
        QCOMPARE(terminal->opened, QStringList {script.path});
        QVERIFY(!script.openedInTerminal);
        // The command handed to the terminal is the quoted script path.
        QCOMPARE(script.command, sq(script.path));

        // Every outside value in the expected text goes through sq, so the comparison pins the
        // exact quoting.
        QStringList expected;
        if (command == "codex") {
            expected = QStringList {"#!/bin/bash", "# Colloquin — codex auth setup", "",
                "export CODEX_HOME=" + sq(home + "/.codex"), "cd " + sq(home), "",
                "AUTH_FILE=\"$CODEX_HOME/auth.json\"", "", "echo \"=== Colloquin: codex auth ===\"",
                "echo \"\"", "echo \"ブラウザが開きます。認証を完了してください。\"", "echo \"\"", "",
                "# Run codex login in foreground — requires interactive terminal for OAuth.",
                sq(toolPath) + " login", "", "# Check if auth succeeded"};
        } else {
            expected = QStringList {"#!/bin/bash", "# Colloquin — gemini auth setup", "",
                "export GEMINI_CLI_HOME=" + sq(home), "cd " + sq(home), "",
                "AUTH_FILE=\"$GEMINI_CLI_HOME/.gemini/oauth_creds.json\"", "",
                "# Pre-create settings.json with OAuth auth type if missing",
                "if [ ! -f \"$GEMINI_CLI_HOME/.gemini/settings.json\" ]; then",
                "    mkdir -p \"$GEMINI_CLI_HOME/.gemini\"",
                "    cat > \"$GEMINI_CLI_HOME/.gemini/settings.json\" << 'SETTINGS_EOF'", "{",
                "  \"selectedAuthType\": \"oauth-personal\",", "  \"security\": {", "    \"auth\": {",
                "      \"selectedType\": \"oauth-personal\"", "    }", "  }", "}", "SETTINGS_EOF", "fi", "",
                "echo \"=== Colloquin: gemini auth ===\"", "echo \"\"",
                "echo \"1. Y を入力してEnterを押してください\"",
                "echo \"2. ブラウザで認証を完了してください\"",
                "echo \"3. 表示される認証コードを貼り付けてEnterを押してください\"",
                "echo \"4. 認証完了後 Ctrl+C を押してください\"", "echo \"\"", "",
                "# Run gemini in foreground — interactive TTY required for",
                "# Y/n consent prompt and verification code paste.", sq(toolPath), "", "# Check result"};
        }
        // Both scripts end with the shared check; joining with newline means no trailing newline.
        expected.append(kResultCheck);
        QCOMPARE(readAll(script.path), expected.join('\n'));

        // Run it the way a terminal would (without a key to press): the tool starts in the agents
        // home with its variable set, and nothing embedded in a path is executed.
        const QString record = env.root() + "/record.txt";
        QProcess shell;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("RECORD_FILE", record);
        // Removed so the record shows what the script exports rather than inherited values.
        environment.remove("CODEX_HOME");
        environment.remove("GEMINI_CLI_HOME");
        shell.setProcessEnvironment(environment);
        shell.setWorkingDirectory(env.root());
        // With stdin on the null device, read -n 1 returns at once instead of waiting for a key.
        shell.setStandardInputFile(QProcess::nullDevice());
        shell.start("/bin/bash", {script.path});
        QVERIFY(shell.waitForFinished(10000));
        // The recording tool writes no credentials, so the AUTH_FILE check fails and the script
        // exits 1.
        QCOMPARE(shell.exitCode(), 1); // no credentials were written
        QStringList lines = readAll(record).split('\n', Qt::SkipEmptyParts);
        // The script's cd into the agents home must take effect before the tool starts.
        QCOMPARE(lines.value(0), "cwd=" + home);
        if (command == "codex") {
            QCOMPARE(lines.value(1), "CODEX_HOME=" + home + "/.codex");
            QCOMPARE(lines.value(3), QStringLiteral("args=login"));
        } else {
            QCOMPARE(lines.value(2), "GEMINI_CLI_HOME=" + home);
            QCOMPARE(lines.value(3), QStringLiteral("args="));
            // The heredoc must have created settings.json, since none existed beforehand.
            QVERIFY(
                readAll(home + "/.gemini/settings.json").contains("\"selectedType\": \"oauth-personal\""));
        }
        // A command substitution would have run in one of these folders, so none may contain a
        // pwned file.
        for (const QString &folder : QStringList {env.root(), home, dataHome, QFileInfo(toolPath).path()}) {
            QVERIFY2(!QFileInfo::exists(folder + "/pwned"), qPrintable(folder));
            QVERIFY2(!QFileInfo::exists(folder + "/pwned2"), qPrintable(folder));
        }
    }

    void authScriptFolderWithoutRuntimeDir()
    {
        TempAppEnvironment env;
        // Unset after the environment is built, so scripts fall back to the app data auth-scripts
        // folder, also 0700.
        qunsetenv("XDG_RUNTIME_DIR");
        SandboxManager sandbox(std::make_shared<RecordingTerminal>());
        const AuthScript script = sandbox.openAuthTerminal("/usr/bin/codex", "codex");
        QCOMPARE(script.path, env.appDataFolder() + "/auth-scripts/colloquin-auth-codex.command");
        QCOMPARE(mode(env.appDataFolder() + "/auth-scripts"), 0700);
    }

    void signedInState_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("api");
        QTest::addColumn<QString>("file");
        // Row meaning: a credential file of the given size under the agents home; codex and gemini
        // need more than 10 bytes.
        QTest::addColumn<int>("bytes"); // -1: no file
        QTest::addColumn<bool>("expected");
        QTest::newRow("codex 10 bytes") << "codex" << false << "/.codex/auth.json" << 10 << false;
        QTest::newRow("codex 11 bytes") << "codex" << false << "/.codex/auth.json" << 11 << true;
        QTest::newRow("codex missing") << "codex" << false << "/.codex/auth.json" << -1 << false;
        QTest::newRow("gemini 11 bytes") << "gemini" << false << "/.gemini/oauth_creds.json" << 11 << true;
        QTest::newRow("gemini empty") << "gemini" << false << "/.gemini/oauth_creds.json" << 0 << false;
        // claude CLI and any API connector count as signed in without a file.
        QTest::newRow("claude cli") << "claude" << false << "" << -1 << true;
        QTest::newRow("api without file") << "codex" << true << "" << -1 << true;
    }
    void signedInState()
    {
        QFETCH(QString, command);
        QFETCH(bool, api);
        QFETCH(QString, file);
        QFETCH(int, bytes);
        QFETCH(bool, expected);
        TempAppEnvironment env;
        if (bytes >= 0)
            QVERIFY(writeFile(env.appDataFolder() + "/.agentshome" + file, QByteArray(bytes, 'x')));
        // isAuthenticated is static, so no manager is built and nothing but the written file
        // exists.
        QCOMPARE(SandboxManager::isAuthenticated(command, api ? ConnectorType::api : ConnectorType::cli),
            expected);
    }
};

// Runs the tests without a GUI application. The moc include is needed because the Q_OBJECT class
// is defined in this source file.
QTEST_GUILESS_MAIN(TestSandboxManager)
#include "tst_SandboxManager.moc"

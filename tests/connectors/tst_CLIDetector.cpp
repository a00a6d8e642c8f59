/*
 * Tests tool discovery and version reading by building a throwaway home and PATH out of bash
 * scripts in a temporary environment, then checking what the detector reports. init creates fresh
 * folders and a fake login shell before each test. context() builds the search settings from those
 * folders, and cleanup releases the environment so no test sees another test's files. The
 * remaining tests cover probing local HTTP servers against a fake server, version-string parsing,
 * the minimum-version check, adapter types derived from a path, and display names.
 */
#include "connectors/CLIDetector.h"
#include "platform/ToolFolders.h"
#include "support/FakeHttpServer.h"
#include "support/ProcessProbe.h"
#include "support/RunTask.h"
#include "support/TempAppEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

using namespace std::chrono_literals;
using ProcessProbe::processAlive;

namespace {

// Writes an executable bash script.
bool writeTool(const QString &path, const QByteArray &body)
{
    // mkpath also succeeds when the folder already exists, so nested folders such as a Node
    // version's bin folder can be created on demand.
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    // Truncate makes a second write to the same path replace the earlier body completely, with no
    // leftover tail.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // Each body is prefixed with the bash shebang and ends with a newline, so a body may leave out
    // its last line break.
    file.write("#!/bin/bash\n" + body + "\n");
    file.close();
    // Sets owner read, write and execute only; findsNothing shows that a file without the execute
    // bit is not counted as a tool.
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QByteArray printsVersion(const QByteArray &version)
{
    // The version sits inside single quotes, so it must not contain one itself. Surrounding
    // whitespace is expected to be trimmed: the body for "  0.61.0\n" is read back as 0.61.0.
    return "echo '" + version + "'";
}

} // namespace

// The private members are rebuilt by init before each test, so every slot starts from empty
// folders.
class TestCLIDetector : public QObject
{
    Q_OBJECT

private:
    // Replaced in init and released in cleanup, so each test gets its own root and home.
    std::unique_ptr<TempAppEnvironment> m_env;
    QString m_pathBin; // the process's own PATH in the test
    QString m_shellBin; // the folder only the login shell's profile adds
    QString m_shellLog; // every script the fake login shell ran

    // The machine's system folders are left out so that tools installed there cannot leak in.
    CLIDetector::Context context(bool withShell = false) const
    {
        // The relative entry comes first; no test writes any tool into it.
        CLIDetector::Context c;
        c.searchPath = {QStringLiteral("relative/bin"), m_pathBin};
        const QString home = m_env->home();
        const QStringList fixed = ToolFolders::fixedFolders(home);
        for (const QString &folder : fixed) {
            // The startsWith check on the temporary home keeps folders under it, such as its
            // .local/bin, and drops any folder outside it.
            if (folder.startsWith(home))
                c.fixedFolders << folder;
        }
        // Without a shell, only PATH and the fixed folders are searched. Tests that pass true also
        // go through the fake login shell written in init.
        if (withShell)
            c.shell = m_env->root() + QStringLiteral("/fake-login-shell");
        // Three seconds per version read; unreadableVersions lowers this to 300 ms so that its
        // hanging row ends quickly.
        c.versionLimit = std::chrono::milliseconds(3000);
        return c;
    }

    ConnectorTemplate tool(const QString &command) const
    {
        // Looks the template up among the known tools by exact command; an unknown command gives a
        // default-constructed template.
        for (const ConnectorTemplate &t : CLIDetector::knownCLIs()) {
            if (t.command == command)
                return t;
        }
        return {};
    }

private Q_SLOTS:
    void init()
    {
        // Each test gets new folders and a new log, so files and log lines from one test never
        // reach the next.
        m_env = std::make_unique<TempAppEnvironment>();
        m_pathBin = m_env->root() + QStringLiteral("/path-bin");
        m_shellBin = m_env->root() + QStringLiteral("/profile-bin");
        m_shellLog = m_env->root() + QStringLiteral("/shell.log");
        QVERIFY(QDir().mkpath(m_pathBin));
        QVERIFY(QDir().mkpath(m_shellBin));
        // Stands in for the user's login shell: "-lc SCRIPT" runs SCRIPT after a profile that
        // extends PATH (and greets the user when a tool is looked up).
        QVERIFY(writeTool(m_env->root() + QStringLiteral("/fake-login-shell"),
            "printf '%s\\n' \"$2\" >> '" + m_shellLog.toUtf8()
                + "'\n"
                  "[ \"$1\" = -lc ] || exit 64\n"
                  "export PATH='"
                + m_shellBin.toUtf8()
                + "':/usr/bin:/bin\n"
                  "export FAKE_PROFILE=1\n"
                  "case \"$2\" in 'command -v'*) echo 'Welcome back' ;; esac\n"
                  "exec /bin/sh -c \"$2\""));
    }
    // Releasing the environment after each test pairs with its creation in init.
    void cleanup() { m_env.reset(); }

    // Three tools in three kinds of place: claude only on PATH, gemini in two home folders, and
    // codex in three nvm Node folders. Exactly one connector per command is expected, in the order
    // claude, gemini, codex.
    void findsToolsOnPathAndInFixedFolders()
    {
        QVERIFY(writeTool(m_pathBin + QStringLiteral("/claude"), printsVersion("2.1.346 (Claude Code)")));
        QVERIFY(
            writeTool(m_env->home() + QStringLiteral("/.npm-global/bin/gemini"), printsVersion("0.50.0")));
        // Padded with spaces and an extra newline; expected back as 0.61.0.
        QVERIFY(writeTool(m_env->home() + QStringLiteral("/.local/bin/gemini"), printsVersion("  0.61.0\n")));
        // Compared as plain text, v9.11.2 would come before v22.1.0. The expected pick is v22.1.0,
        // so Node folders are ordered by numeric version, newest first, ahead of v18.20.0.
        QVERIFY(writeTool(m_env->home() + QStringLiteral("/.nvm/versions/node/v9.11.2/bin/codex"),
            printsVersion("codex-cli 0.9.0")));
        QVERIFY(writeTool(m_env->home() + QStringLiteral("/.nvm/versions/node/v22.1.0/bin/codex"),
            printsVersion("codex-cli 0.171.0")));
        QVERIFY(writeTool(m_env->home() + QStringLiteral("/.nvm/versions/node/v18.20.0/bin/codex"),
            printsVersion("codex-cli 0.100.0")));

        const QList<Connector> found = CLIDetector::detectAll(context());
        // Only one connector each, even though gemini and codex exist in several folders.
        QCOMPARE(found.size(), 3);
        QCOMPARE(found.at(0).command, QStringLiteral("claude"));
        QCOMPARE(found.at(0).path, m_pathBin + QStringLiteral("/claude"));
        QCOMPARE(found.at(0).version, std::optional<QString>(QStringLiteral("2.1.346 (Claude Code)")));
        QCOMPARE(found.at(0).promptFlag, QStringLiteral("-p"));
        QCOMPARE(found.at(0).connectorType, ConnectorType::cli);
        // A detected connector carries no custom path, adapter type or stream flag.
        QVERIFY(!found.at(0).customPath && !found.at(0).adapterType && !found.at(0).streamFlag);
        // detectedAt is expected to be a UTC timestamp ending in Z.
        QVERIFY(found.at(0).detectedAt.endsWith(QLatin1Char('Z')));

        QCOMPARE(
            found.at(1).path, m_env->home() + QStringLiteral("/.local/bin/gemini")); // before ~/.npm-global
        QCOMPARE(found.at(1).version, std::optional<QString>(QStringLiteral("0.61.0")));
        // The newest Node version's folder comes first.
        QCOMPARE(found.at(2).path, m_env->home() + QStringLiteral("/.nvm/versions/node/v22.1.0/bin/codex"));
        // codex takes its prompt through the exec subcommand, unlike claude's -p.
        QCOMPARE(found.at(2).promptFlag, QStringLiteral("exec"));
    }

    // A non-executable file on PATH is not a tool; nothing found means an empty list and no
    // on-device connector on this platform.
    void findsNothing()
    {
        // An empty file created without the execute bit.
        QFile plain(m_pathBin + QStringLiteral("/claude"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        QVERIFY(CLIDetector::detectAll(context()).isEmpty());
        // Even through the login shell, whose profile folder is empty here, codex is not found and
        // detect returns nothing.
        QVERIFY(!CLIDetector::detect(tool(QStringLiteral("codex")), context(true)));
    }

    // The same command exists in both folders; the copy found through the login profile's PATH
    // wins, giving 2.0.0 rather than 1.0.0.
    void loginShellIsPreferred()
    {
        QVERIFY(writeTool(m_pathBin + QStringLiteral("/claude"), printsVersion("1.0.0")));
        QVERIFY(writeTool(m_shellBin + QStringLiteral("/claude"), printsVersion("2.0.0")));
        // On command -v lookups the fake shell prints a greeting before the path. The expected
        // path shows that the greeting is not taken as the result.
        const auto connector = CLIDetector::detect(tool(QStringLiteral("claude")), context(true));
        QVERIFY(connector);
        QCOMPARE(connector->path, m_shellBin + QStringLiteral("/claude"));
        QCOMPARE(connector->version, std::optional<QString>(QStringLiteral("2.0.0")));
    }

    // Whatever a command name holds, the login shell sees it as one quoted word.
    void shellWordsAreQuoted_data()
    {
        QTest::addColumn<QString>("command");
        // Each row tries to break out of quoting with a different shell construct; %1 becomes the
        // marker path that a successful break would create.
        QTest::newRow("quote and command") << QStringLiteral("x'; touch '%1'; echo '");
        QTest::newRow("command substitution") << QStringLiteral("$(touch '%1')");
        QTest::newRow("backticks") << QStringLiteral("`touch %1`");
    }
    void shellWordsAreQuoted()
    {
        QFETCH(QString, command);
        const QString marker = m_env->root() + QStringLiteral("/pwned");
        // The same name is used both as a command to look up and as part of an executable path and
        // an argument for a version read, so both quoting routes are covered.
        QVERIFY(!CLIDetector::findViaLoginShell(command.arg(marker), context(true)));
        CLIDetector::readVersion(m_env->root() + QStringLiteral("/missing ") + command.arg(marker),
            {command.arg(marker)}, context(true));
        // The log proves the fake shell really ran, so the missing marker below shows quoting held
        // and not that the shell was skipped.
        QVERIFY(QFile::exists(m_shellLog));
        QVERIFY2(!QFile::exists(marker), "a shell word was interpreted");
    }

    // A tool that needs the login profile is read again through the shell, with its path and
    // arguments intact.
    void versionThroughLoginShell()
    {
        // A folder name with a quote, spaces and $HOME checks quoting of the executable path
        // passed through the shell.
        const QString folder = m_env->root() + QStringLiteral("/it's $HOME dir");
        // The tool exits with 1 unless FAKE_PROFILE is set, so only the run through the login
        // shell can succeed. It echoes its argument count and its second argument.
        QVERIFY(writeTool(folder + QStringLiteral("/claude"),
            "[ \"$FAKE_PROFILE\" = 1 ] || exit 1\necho \"claude 1.2.3 ($#:$2)\""));
        const auto version = CLIDetector::readVersion(folder + QStringLiteral("/claude"),
            {QStringLiteral("--version"), QStringLiteral("it's $PATH")}, context(true));
        // An argument count of 2 and an unexpanded second argument show that each argument reached
        // the tool as one literal word.
        QCOMPARE(version, std::optional<QString>(QStringLiteral("claude 1.2.3 (2:it's $PATH)")));
    }

    void unreadableVersions_data()
    {
        QTest::addColumn<QByteArray>("body");
        // Each row makes the version unreadable in its own way; only the last row yields a
        // version, because read gets end of input.
        QTest::newRow("prints nothing") << QByteArray("exit 0");
        QTest::newRow("not UTF-8") << QByteArray("printf '\\xff\\xfe 1.0.0\\n'");
        QTest::newRow("hangs") << QByteArray("exec sleep 30");
        QTest::newRow("waits for input") << QByteArray("read line; echo \"got $line\"");
    }
    void unreadableVersions()
    {
        QFETCH(QByteArray, body);
        QVERIFY(writeTool(m_pathBin + QStringLiteral("/gemini"), body));
        CLIDetector::Context c = context();
        // A short limit, so the hanging row gives up after 300 ms instead of waiting 30 seconds.
        c.versionLimit = std::chrono::milliseconds(300);
        const auto connector = CLIDetector::detect(tool(QStringLiteral("gemini")), c);
        // The tool is still reported when its version cannot be read; only the version is empty.
        QVERIFY(connector);
        const bool readsEof = QTest::currentDataTag() == QByteArray("waits for input");
        // Standard input is the null device, so a reader sees end of input at once.
        QCOMPARE(connector->version, readsEof ? std::optional<QString>(QStringLiteral("got")) : std::nullopt);
    }

    // A version read or lookup that runs out of time takes what the program started down
    // with it, also a child that ignores SIGTERM.
    void timedOutRunLeavesNothingBehind_data()
    {
        QTest::addColumn<QByteArray>("body");
        // The script writes its background child's pid to a file and then waits. In the second row
        // the child ignores SIGTERM, so only a stronger signal can end it.
        QTest::newRow("child") << QByteArray("sleep 30 &\necho $! > \"$PIDFILE\"\nwait");
        QTest::newRow("child ignoring SIGTERM")
            << QByteArray("( trap '' TERM; exec sleep 30 ) &\necho $! > \"$PIDFILE\"\nwait");
    }
    void timedOutRunLeavesNothingBehind()
    {
        QFETCH(QByteArray, body);
        const QString pidFile = m_env->root() + QStringLiteral("/child.pid");
        const QString path = m_pathBin + QStringLiteral("/codex");
        QVERIFY(writeTool(path, "PIDFILE='" + pidFile.toUtf8() + "'\n" + body));
        // A 300 ms limit against a 30 second sleep: the run must time out and return no output.
        QVERIFY(!CLIDetector::runCapturingOutput(path, {QStringLiteral("--version")}, 300ms));
        QFile file(pidFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The pid is written before wait starts, long before the limit runs out, so the file holds
        // the child's pid.
        const qint64 child = file.readAll().trimmed().toLongLong();
        QVERIFY(child > 0);
        // Polls for up to 2 seconds, because the child may take a moment to exit after it is
        // signalled.
        QTRY_VERIFY_WITH_TIMEOUT(!processAlive(child), 2000);
    }

    void detectionDoesNotBlockTheCallingThread()
    {
        // The tool sleeps 0.3 s before answering, which leaves room for about 30 ticks of the 10
        // ms timer if the event loop keeps running.
        QVERIFY(writeTool(m_pathBin + QStringLiteral("/codex"), "sleep 0.3\necho 'codex-cli 0.171.0'"));
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
        timer.start(10);
        const QList<Connector> found = runTask(CLIDetector::detectAllAsync(context()));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().version, std::optional<QString>(QStringLiteral("codex-cli 0.171.0")));
        // At least two ticks show that timer events were handled while detection was waiting on
        // the tool.
        QVERIFY2(ticks >= 2, "the event loop did not run while detection waited");

        // The single-path async read must give the same version that detection reported.
        const auto version = runTask(CLIDetector::readVersionAsync(
            m_pathBin + QStringLiteral("/codex"), {QStringLiteral("--version")}, context()));
        QCOMPARE(version, std::optional<QString>(QStringLiteral("codex-cli 0.171.0")));
    }

    void probesLocalServers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<qint64>("models"); // -1: nothing

        // A list of entries with ids counts them, and a missing or null data field counts as zero.
        // An entry without an id, a body that is not JSON, or any status other than 200, including
        // 201, gives no count.
        QTest::newRow("two models")
            << 200
            << QByteArray(
                   R"({"object":"list","data":[{"id":"llama3.2:latest","object":"model"},{"id":"qwen3:8b"}]})")
            << qint64(2);
        QTest::newRow("empty object") << 200 << QByteArray("{}") << qint64(0);
        QTest::newRow("null data") << 200 << QByteArray(R"({"data":null})") << qint64(0);
        QTest::newRow("entry without id") << 200 << QByteArray(R"({"data":[{"name":"x"}]})") << qint64(-1);
        QTest::newRow("not json") << 200 << QByteArray("<html>") << qint64(-1);
        QTest::newRow("not found") << 404 << QByteArray(R"({"data":[]})") << qint64(-1);
        QTest::newRow("created is not 200") << 201 << QByteArray(R"({"data":[]})") << qint64(-1);
    }
    void probesLocalServers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(qint64, models);

        FakeHttpServer server;
        QVERIFY(server.listen());
        server.setDefaultReply(FakeHttpReply::json(status, body));
        QNetworkAccessManager network;
        // The first port points the first server at the fake server; the second server is not
        // probed in this test.
        const QList<CLIDetector::LocalAPIServer> servers = CLIDetector::localServers(server.port(), 1);
        QCOMPARE(servers.first().id, QStringLiteral("ollama"));
        const auto count = runTask(CLIDetector::probeLocalServer(&network, servers.first()));
        QCOMPARE(count.value_or(-1), models);
        // The probe is a GET of the models path under /v1 on the server's base URL.
        QCOMPARE(server.lastRequest().method, QByteArray("GET"));
        QCOMPARE(server.lastRequest().path, QStringLiteral("/v1/models"));
    }

    void closedPortGivesNothing()
    {
        // Binding a listener and closing it gives a local port that, right afterwards, nothing is
        // listening on.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const int port = probe.serverPort();
        probe.close();
        QNetworkAccessManager network;
        const auto servers = CLIDetector::localServers(11434, port);
        // The second server is built from the second port.
        QCOMPARE(servers.last().baseURL, QStringLiteral("http://127.0.0.1:%1/v1").arg(port));
        QCOMPARE(servers.last().name, QStringLiteral("LM Studio"));
        // A refused connection gives no count and does not fail the task.
        QVERIFY(!runTask(CLIDetector::probeLocalServer(&network, servers.last())));
    }

    void defaultServers()
    {
        const auto servers = CLIDetector::localServers();
        QCOMPARE(servers.size(), 2);
        QCOMPARE(servers.at(0).baseURL, QStringLiteral("http://127.0.0.1:11434/v1"));
        QCOMPARE(servers.at(1).baseURL, QStringLiteral("http://127.0.0.1:1234/v1"));
        QCOMPARE(servers.at(1).port, 1234);
    }

    void parseVersion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("major");
        QTest::addColumn<qint64>("minor");
        QTest::addColumn<qint64>("patch");
        // Invalid rows still carry numbers in the data, but parseVersion is only compared against
        // them when the row is valid.
        QTest::newRow("name and version")
            << "codex-cli 0.46.0" << true << qint64(0) << qint64(46) << qint64(0);
        // A missing patch reads as 0.
        QTest::newRow("two parts") << "1.2" << true << qint64(1) << qint64(2) << qint64(0);
        QTest::newRow("v prefix and suffix")
            << "v10.20.30-beta" << true << qint64(10) << qint64(20) << qint64(30);
        QTest::newRow("no dotted pair") << "version 7" << false << qint64(0) << qint64(0) << qint64(0);
        // A major part too large for the number type rejects the pair. A patch that is too large
        // reads as 0 but keeps the version, as the next row shows.
        QTest::newRow("major overflows")
            << "99999999999999999999.1" << false << qint64(0) << qint64(0) << qint64(0);
        QTest::newRow("patch overflows")
            << "1.2.99999999999999999999" << true << qint64(1) << qint64(2) << qint64(0);
        // Digits from other scripts do not count, so the scan skips past them to the later ASCII
        // 0.46.0.
        QTest::newRow("other scripts' digits are skipped")
            << QStringLiteral("\u0661.\u0662 then 0.46.0") << true << qint64(0) << qint64(46) << qint64(0);
        QTest::newRow("only other scripts' digits")
            << QStringLiteral("\u0661.\u0662.\u0663") << false << qint64(0) << qint64(0) << qint64(0);
        // Once the oversized pair is rejected the scan continues, and it finds 2.0.1.
        QTest::newRow("a pair that does not fit gives way to a later one")
            << "build 99999999999999999999.1 version 2.0.1" << true << qint64(2) << qint64(0) << qint64(1);
    }
    void parseVersion()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, major);
        QFETCH(qint64, minor);
        QFETCH(qint64, patch);
        const auto version = CLIDetector::parseVersion(text);
        QCOMPARE(version.has_value(), valid);
        if (valid)
            QCOMPARE(*version, (CLIDetector::Version {major, minor, patch}));
    }

    void minimumVersionsAreOpen()
    {
        // An unknown version and text that cannot be parsed both still pass the minimum check.
        QVERIFY(CLIDetector::meetsMinimumVersion(QStringLiteral("claude"), std::nullopt));
        QVERIFY(CLIDetector::meetsMinimumVersion(QStringLiteral("codex"), QStringLiteral("garbage")));
    }

    void adapterTypeFromPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("type");
        // Only a file name that exactly matches a known command gives a type; the folder part of
        // the path does not matter.
        QTest::newRow("claude") << "/usr/local/bin/claude"
                                << "claude";
        QTest::newRow("codex") << "/home/u/.nvm/versions/node/v22.1.0/bin/codex"
                               << "codex";
        QTest::newRow("bare name") << "gemini"
                                   << "gemini";
        // A prefix, a substring or different letter case gives no type.
        QTest::newRow("prefix only") << "/bin/codex-beta"
                                     << "";
        QTest::newRow("contains") << "/bin/my-claude"
                                  << "";
        QTest::newRow("letter case") << "/bin/Gemini"
                                     << "";
    }
    void adapterTypeFromPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, type);
        const auto adapter = CLIDetector::adapterType(path);
        // rawValue turns the type into its text; no type compares as an empty string.
        QCOMPARE(adapter ? rawValue(*adapter) : QString(), type);
    }

    void displayNames_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("name");
        QTest::newRow("claude") << "claude"
                                << "Claude Code";
        QTest::newRow("gemini") << "gemini"
                                << "Gemini CLI";
        QTest::newRow("codex") << "codex"
                               << "Codex CLI";
        QTest::newRow("ollama") << "ollama"
                                << "Ollama";
        QTest::newRow("lmstudio") << "lmstudio"
                                  << "LM Studio";
        QTest::newRow("chatgpt-api") << "chatgpt-api"
                                     << "ChatGPT API";
        QTest::newRow("claude-api") << "claude-api"
                                    << "Claude API";
        QTest::newRow("gemini-api") << "gemini-api"
                                    << "Gemini API";
        // Names are matched case-sensitively: an unknown command, including a known one written in
        // other letter case, is shown unchanged.
        QTest::newRow("letter case differs") << "Claude"
                                             << "Claude";
        QTest::newRow("other") << "my-llm"
                               << "my-llm";
    }
    void displayNames()
    {
        QFETCH(QString, command);
        QFETCH(QString, name);
        QCOMPARE(CLIDetector::displayName(command), name);
    }
};

QTEST_GUILESS_MAIN(TestCLIDetector)
#include "tst_CLIDetector.moc"

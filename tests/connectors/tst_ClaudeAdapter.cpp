/*
 * Checks how the claude adapter turns options into arguments, standard input and a temporary
 * system-prompt file, and how it reads replies, session ids and messages from the tool's output.
 * arguments() compares a fixed head, the tool lists and the optional flags in a fixed order, after
 * masking the generated system-prompt path. output() runs each sample through parseOutput,
 * extractSessionId and parseMessages and expects all three to agree with the row.
 */
#include "connectors/ClaudeAdapter.h"
#include "connectors/CliFixtures.h"
#include "connectors/SandboxManager.h"

#include <QFileInfo>
#include <QTest>

// Lets AdapterOptions be used as a column type in the data tables.
Q_DECLARE_METATYPE(AdapterOptions)

class TestClaudeAdapter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void arguments_data()
    {
        QTest::addColumn<AdapterOptions>("options");
        QTest::addColumn<QStringList>("expected");

        // Every command starts with these six arguments.
        const QStringList head {
            "-p", "--setting-sources", "project", "--strict-mcp-config", "--output-format", "json"};
        // The three editing tools are always granted, and both lists name the same tools.
        const QString three = QStringLiteral("Edit,Write,Read");

        QTest::newRow("no options") << AdapterOptions()
                                    << head + QStringList {"--tools", three, "--allowedTools", three};

        AdapterOptions tools;
        tools.bashToolEnabled = true;
        tools.webSearchEnabled = true;
        const QString six = QStringLiteral("Edit,Write,Read,Bash,WebSearch,WebFetch");
        // Bash adds Bash, and web search adds both WebSearch and WebFetch, appended in that order.
        QTest::newRow("bash and web tools")
            << tools << head + QStringList {"--tools", six, "--allowedTools", six};

        AdapterOptions webOnly;
        webOnly.webSearchEnabled = true;
        const QString five = QStringLiteral("Edit,Write,Read,WebSearch,WebFetch");
        QTest::newRow("web tools only")
            << webOnly << head + QStringList {"--tools", five, "--allowedTools", five};

        AdapterOptions all;
        all.cliSessionId = QStringLiteral("sess-1");
        all.systemPrompt = QStringLiteral("You are \"Ann\"; be brief.");
        all.effort = QStringLiteral("high");
        all.noSessionPersistence = true;
        all.additionalDirectories = {QStringLiteral("/tmp/a b"), QStringLiteral("/tmp/c")};
        // extraArgs and the sandbox mode are set but are expected to be absent from the arguments.
        all.extraArgs = {QStringLiteral("--ignored-here")};
        all.codexSandboxMode = QStringLiteral("read-only");
        QTest::newRow("every optional element in order") << all
                                                         << head
                + QStringList {"--tools", three, "--allowedTools", three, "--resume", "sess-1",
                    "--system-prompt-file", "<file>", "--effort", "high", "--no-session-persistence",
                    "--add-dir", "/tmp/a b", "--add-dir", "/tmp/c"};

        // Set-but-empty options still emit their flags with an empty value; session persistence
        // and extra directories stay unset.
        AdapterOptions empties;
        empties.cliSessionId = QString();
        empties.systemPrompt = QString();
        empties.effort = QString();
        QTest::newRow("present but empty texts stay as empty arguments") << empties
                                                                         << head
                + QStringList {"--tools", three, "--allowedTools", three, "--resume", "",
                    "--system-prompt-file", "<file>", "--effort", ""};
    }
    void arguments()
    {
        QFETCH(AdapterOptions, options);
        QFETCH(QStringList, expected);
        const CLICommand command = ClaudeAdapter().buildArguments(QStringLiteral("hello"), options);
        QStringList arguments = command.arguments;
        // The file path is generated, so it is replaced by a fixed marker before comparing; flag
        // is reused below to check the real path.
        const qsizetype flag = arguments.indexOf(QStringLiteral("--system-prompt-file"));
        if (flag >= 0)
            arguments[flag + 1] = QStringLiteral("<file>");
        QCOMPARE(arguments, expected);
        QVERIFY(command.executable.isEmpty());
        // The prompt always travels on standard input, never as an argument.
        QCOMPARE(command.standardInput, std::optional<QByteArray>(QByteArrayLiteral("hello")));
        if (options.systemPrompt) {
            // The system prompt goes to the private runtime folder, not the command line.
            QCOMPARE(command.temporaryFiles.size(), 1);
            // The real, unmasked argument must equal the temporary file's path.
            QCOMPARE(command.temporaryFiles.first().path, command.arguments.at(flag + 1));
            // The file lives in the sandbox manager's auth script folder.
            QCOMPARE(QFileInfo(command.temporaryFiles.first().path).absolutePath(),
                QFileInfo(SandboxManager::authScriptFolder()).absoluteFilePath());
            QCOMPARE(command.temporaryFiles.first().contents, options.systemPrompt->toUtf8());
        } else {
            QVERIFY(command.temporaryFiles.isEmpty());
        }
    }

    void output_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("sessionId"); // empty: none
        QTest::addColumn<QStringList>("messages");

        const QString reply = QStringLiteral(
            "  こんにちは！今日はどんなお手伝いができますか？ 🤖  ");
        QTest::newRow("json result keeps its spaces")
            << fixtureText(QStringLiteral("cli/claude-result.json")) << reply
            << QStringLiteral("8f3b2c1e-5d4a-4c6b-9e7f-0a1b2c3d4e5f") << QStringList {reply};

        const QString nullResult = fixtureText(QStringLiteral("cli/claude-result-null.json"));
        // A null result falls back to the whole output, trimmed, and that file yields no session
        // id.
        QTest::newRow("null result reads as plain text")
            << nullResult << nullResult.trimmed() << QString() << QStringList {nullResult.trimmed()};
        // A numeric result also falls back to trimmed plain text, yet the session id is still
        // read.
        QTest::newRow("numeric result reads as plain text")
            << QStringLiteral(" {\"result\": 42, \"session_id\": \"s\"}\n")
            << QStringLiteral("{\"result\": 42, \"session_id\": \"s\"}") << QStringLiteral("s")
            << QStringList {QStringLiteral("{\"result\": 42, \"session_id\": \"s\"}")};
        QTest::newRow("marker lines are stripped")
            << fixtureText(QStringLiteral("cli/claude-plain.txt")) << QStringLiteral("はい、こんにちは。")
            << QString() << QStringList {QStringLiteral("はい、こんにちは。")};
        // Dropping each line by copying the rest would grow with the square of the lines here.
        QTest::newRow("many marker lines")
            << QStringLiteral("[User]\n").repeated(80000) + QStringLiteral("[System] x\r\n  answer ")
            << QStringLiteral("answer") << QString() << QStringList {QStringLiteral("answer")};
        // Stripping a marker line needs a line break after it; a single line stays whole.
        QTest::newRow("single marker line without a break stays whole")
            << QStringLiteral("[User] only this") << QStringLiteral("[User] only this") << QString()
            << QStringList {QStringLiteral("[User] only this")};
        QTest::newRow("marker match is case-sensitive")
            << QStringLiteral("[user] x\ny") << QStringLiteral("[user] x\ny") << QString()
            << QStringList {QStringLiteral("[user] x\ny")};
        QTest::newRow("empty output") << QString() << QString() << QString() << QStringList();
        // Only a top-level object is read as JSON; an array is kept as plain text.
        QTest::newRow("json array is not an object")
            << QStringLiteral("[{\"result\":\"x\"}]") << QStringLiteral("[{\"result\":\"x\"}]") << QString()
            << QStringList {QStringLiteral("[{\"result\":\"x\"}]")};
        // An empty result text gives an empty reply and no messages, while the session id is still
        // read.
        QTest::newRow("empty result text gives no message")
            << QStringLiteral("{\"result\":\"\",\"session_id\":\"abc\"}") << QString()
            << QStringLiteral("abc") << QStringList();
    }
    void output()
    {
        QFETCH(QString, output);
        QFETCH(QString, reply);
        QFETCH(QString, sessionId);
        QFETCH(QStringList, messages);
        const ClaudeAdapter adapter;
        QCOMPARE(adapter.parseOutput(output), reply);
        QCOMPARE(adapter.extractSessionId(output).value_or(QString()), sessionId);
        // An empty expected id means extractSessionId returns nothing, not an empty string.
        QCOMPARE(adapter.extractSessionId(output).has_value(), !sessionId.isEmpty());
        QCOMPARE(adapter.parseMessages(output), messages);
    }
};

QTEST_GUILESS_MAIN(TestClaudeAdapter)
#include "tst_ClaudeAdapter.moc"

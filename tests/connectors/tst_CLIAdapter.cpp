/*
 * Tests how the CLI adapters turn an agent, a connector and a prompt into a command. They cover
 * which executable runs, where the model option goes and which adapter is picked for a connector.
 * They also check that the prompt always travels on standard input, never in an argument.
 * buildCommand is checked to wrap buildArguments' output with the executable, leading options and
 * extra arguments. Claude's system prompt goes into a temporary file that the command only lists;
 * writeTemporaryFiles creates it and removeTemporaryFiles deletes it.
 */
#include "connectors/CLIAdapter.h"
#include "connectors/ClaudeAdapter.h"
#include "connectors/CodexAdapter.h"
#include "connectors/GeminiAdapter.h"
#include "support/TempAppEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A connector for the claude command found at path; a set customPath takes precedence over path
// when a command is built.
Connector connectorAt(const QString &path, std::optional<QString> customPath = std::nullopt)
{
    Connector c;
    c.command = QStringLiteral("claude");
    c.path = path;
    c.customPath = std::move(customPath);
    return c;
}

// count copies of fill, used for a prompt of 150,000 characters.
QString bytes(qsizetype count, QChar fill = QLatin1Char('x'))
{
    return QString(count, fill);
}

} // namespace

class TestCLIAdapter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // prefix is the expected start of the arguments; hasCustomPath and hasModel tell an absent
    // optional from one holding an empty string.
    void buildCommand_data()
    {
        QTest::addColumn<QString>("customPath");
        QTest::addColumn<bool>("hasCustomPath");
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("hasModel");
        QTest::addColumn<QString>("executable");
        QTest::addColumn<QStringList>("prefix");

        // The model option comes before -p.
        QTest::newRow("detected path, model first")
            << QString() << false << QStringLiteral("opus") << true << QStringLiteral("/usr/bin/claude")
            << QStringList {"--model", "opus", "-p"};
        // A custom path that is set but empty falls back to the detected path.
        QTest::newRow("empty custom path runs the detected path")
            << QString() << true << QString() << false << QStringLiteral("/usr/bin/claude")
            << QStringList {"-p"};
        // A path with a space is kept whole as the executable, and a model that is set but empty
        // adds no option.
        QTest::newRow("custom path wins, empty model adds nothing")
            << QStringLiteral("/opt/my claude") << true << QString() << true
            << QStringLiteral("/opt/my claude") << QStringList {"-p"};
    }
    void buildCommand()
    {
        QFETCH(QString, customPath);
        QFETCH(bool, hasCustomPath);
        QFETCH(QString, model);
        QFETCH(bool, hasModel);
        QFETCH(QString, executable);
        QFETCH(QStringList, prefix);

        AdapterOptions options;
        options.extraArgs = {QStringLiteral("--verbose")};
        Agent agent;
        agent.model = hasModel ? std::optional(model) : std::nullopt;
        const CLICommand command = ClaudeAdapter().buildCommand(agent,
            connectorAt(
                QStringLiteral("/usr/bin/claude"), hasCustomPath ? std::optional(customPath) : std::nullopt),
            QStringLiteral("hello"), options);
        QCOMPARE(command.executable, executable);
        // The arguments are prefix, then buildArguments' output without its leading -p, then the
        // extra arguments last.
        QCOMPARE(command.arguments.mid(0, prefix.size()), prefix);
        QCOMPARE(command.arguments.last(), QStringLiteral("--verbose"));
        QCOMPARE(command.arguments.mid(prefix.size(), command.arguments.size() - prefix.size() - 1),
            ClaudeAdapter().buildArguments(QStringLiteral("hello"), options).arguments.mid(1));
    }

    void modelComesBeforeTheSubcommand()
    {
        // Codex takes the model before its exec subcommand, and --json ends the list.
        const CLICommand command = CodexAdapter().buildCommand(
            QStringLiteral("gpt-5.3-codex"), connectorAt(QStringLiteral("/bin/codex")), QStringLiteral("p"));
        QCOMPARE(command.arguments.mid(0, 3), (QStringList {"--model", "gpt-5.3-codex", "exec"}));
        QCOMPARE(command.arguments.last(), QStringLiteral("--json"));
    }

    // storedType is the adapter type kept on the connector; expected names the adapter forCommand
    // must return.
    void choosesAdapter_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("storedType"); // empty: none
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("customPath");
        QTest::addColumn<QString>("expected");

        // The choice goes: stored type, then the custom path's file name, then the path's, then
        // the command, and claude when nothing matches exactly.
        QTest::newRow("stored type wins") << "my-tool" << true << "gemini"
                                          << "/bin/codex"
                                          << ""
                                          << "gemini";
        QTest::newRow("executable name") << "my-tool" << true << ""
                                         << "/opt/bin/codex"
                                         << ""
                                         << "codex";
        QTest::newRow("custom path name first") << "x" << true << ""
                                                << "/bin/claude"
                                                << "/home/u/gemini"
                                                << "gemini";
        QTest::newRow("name must match exactly") << "gemini" << true << ""
                                                 << "/bin/codex-beta"
                                                 << ""
                                                 << "gemini";
        QTest::newRow("no stored connector: the command") << "codex" << false << ""
                                                          << ""
                                                          << ""
                                                          << "codex";
        // Names are compared with case, so Codex does not select codex.
        QTest::newRow("nothing matches: claude") << "Codex" << false << ""
                                                 << ""
                                                 << ""
                                                 << "claude";
    }
    void choosesAdapter()
    {
        QFETCH(QString, command);
        QFETCH(bool, stored);
        QFETCH(QString, storedType);
        QFETCH(QString, path);
        QFETCH(QString, customPath);
        QFETCH(QString, expected);

        std::optional<Connector> connector;
        if (stored) {
            connector = connectorAt(path, customPath.isEmpty() ? std::nullopt : std::optional(customPath));
            connector->command = command;
            // An empty storedType gives no type, leaving the choice to the names.
            connector->adapterType = fromRawValue<AdapterType>(storedType);
        }
        const CLIAdapter &adapter = CLIAdapter::forCommand(command, connector);
        // The adapter is told apart by its dynamic type; anything neither Claude nor Gemini counts
        // as codex here.
        const QString chosen = dynamic_cast<const ClaudeAdapter *>(&adapter) ? QStringLiteral("claude")
            : dynamic_cast<const GeminiAdapter *>(&adapter)                  ? QStringLiteral("gemini")
                                                                             : QStringLiteral("codex");
        QCOMPARE(chosen, expected);
    }

    // A prompt on the command line is readable by every local user and one that starts with
    // "-" is refused as an unknown option, so every prompt travels on standard input.
    void promptAlwaysGoesToStandardInput_data()
    {
        QTest::addColumn<QString>("adapter");
        QTest::addColumn<QString>("prompt");
        QTest::addColumn<QStringList>("head");

        // A Markdown list starts with -, as an option does; the large prompt checks that size
        // never moves it onto the command line.
        const QString list = QStringLiteral("- first\n- second");
        const QString option = QStringLiteral("--help me with this");
        const QString large = bytes(150000);
        QTest::newRow("claude, Markdown list") << "claude" << list << QStringList {"-p", "--setting-sources"};
        QTest::newRow("claude, option-like") << "claude" << option << QStringList {"-p", "--setting-sources"};
        QTest::newRow("claude, 150,000 bytes")
            << "claude" << large << QStringList {"-p", "--setting-sources"};
        // Codex is given - where a prompt argument would go.
        QTest::newRow("codex, option-like") << "codex" << option << QStringList {"exec", "-", "--sandbox"};
        QTest::newRow("codex, 150,000 bytes") << "codex" << large << QStringList {"exec", "-", "--sandbox"};
        // Gemini's -p gets an empty argument, while the prompt goes on standard input.
        QTest::newRow("gemini, Markdown list")
            << "gemini" << list << QStringList {"-p", "", "--output-format"};
        QTest::newRow("gemini, 150,000 bytes")
            << "gemini" << large << QStringList {"-p", "", "--output-format"};
    }
    void promptAlwaysGoesToStandardInput()
    {
        QFETCH(QString, adapter);
        QFETCH(QString, prompt);
        QFETCH(QStringList, head);

        const CLIAdapter &a = CLIAdapter::forType(*fromRawValue<AdapterType>(adapter));
        const CLICommand command = a.buildArguments(prompt, {});
        QCOMPARE(command.arguments.mid(0, head.size()), head);
        // Standard input carries the prompt as UTF-8, and no argument contains it.
        QCOMPARE(command.standardInput, std::optional<QByteArray>(prompt.toUtf8()));
        for (const QString &argument : command.arguments)
            QVERIFY(!argument.contains(prompt));
    }

    void codexResumeUsesStandardInputToo()
    {
        AdapterOptions options;
        options.cliSessionId = QStringLiteral("id-1");
        const CLICommand command = CodexAdapter().buildArguments(QStringLiteral("-n 3"), options);
        // When resuming, the session id comes before -, so a prompt such as -n 3 is still read
        // from standard input.
        QCOMPARE(command.arguments.mid(0, 4), (QStringList {"exec", "resume", "id-1", "-"}));
        QCOMPARE(command.standardInput, std::optional<QByteArray>("-n 3"));
    }

    // Claude's system prompt carries the user's memories: it goes to an owner-only file in the
    // private runtime folder (never the workspace, where an agent's git could commit it).
    void systemPromptGoesToAPrivateFile()
    {
        // Gives the test its own runtime folder, reported by env.runtimeDir().
        TempAppEnvironment env;
        QTemporaryDir workspace;
        AdapterOptions options;
        options.cwd = workspace.path();
        options.systemPrompt = QStringLiteral("short system prompt");
        options.effort = QStringLiteral("low");

        const CLICommand command = ClaudeAdapter().buildArguments(QStringLiteral("short prompt"), options);
        const qsizetype flag = command.arguments.indexOf(QStringLiteral("--system-prompt-file"));
        QVERIFY(flag > 0);
        QVERIFY(!command.arguments.contains(QStringLiteral("--system-prompt")));
        // The file path sits right after the flag, and the effort option follows it.
        QCOMPARE(command.arguments.at(flag + 2), QStringLiteral("--effort"));
        const QString file = command.arguments.at(flag + 1);
        // The file goes in the colloquin subfolder of the runtime folder, never under the
        // workspace.
        QCOMPARE(QFileInfo(file).absolutePath(), env.runtimeDir() + QStringLiteral("/colloquin"));
        QCOMPARE(command.temporaryFiles.size(), 1);
        QCOMPARE(command.temporaryFiles.first().path, file);
        QVERIFY2(!QFileInfo::exists(file), "building a command must not touch the file system");

        // Only this call creates the listed file, with the system prompt as its content.
        command.writeTemporaryFiles();
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), options.systemPrompt->toUtf8());
        // Neither group nor others may read the file, nor read or enter its folder.
        QCOMPARE(written.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
            QFileDevice::Permissions());
        QCOMPARE(QFileInfo(QFileInfo(file).absolutePath()).permissions()
                & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther),
            QFileDevice::Permissions());
        // Removal deletes the file and leaves the workspace empty.
        command.removeTemporaryFiles();
        QVERIFY(!QFileInfo::exists(file));
        QVERIFY(QDir(workspace.path()).isEmpty());
    }

    // The second entry's path already exists, so writing must throw and undo its earlier steps.
    void writingRefusesAnExistingFile()
    {
        QTemporaryDir workspace;
        CLICommand command;
        command.temporaryFiles = {{workspace.filePath(QStringLiteral("first")), "1"},
            {workspace.filePath(QStringLiteral("taken")), "2"}};
        QFile taken(workspace.filePath(QStringLiteral("taken")));
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.write("keep me");
        taken.close();

        QVERIFY_THROWS_EXCEPTION(CLICommandError, command.writeTemporaryFiles());
        // The first file, written before the clash, is gone again, and the existing file keeps its
        // contents.
        QVERIFY(!QFileInfo::exists(workspace.filePath(QStringLiteral("first"))));
        QVERIFY(taken.open(QIODevice::ReadOnly));
        QCOMPARE(taken.readAll(), QByteArray("keep me"));
    }
};

QTEST_GUILESS_MAIN(TestCLIAdapter)
#include "tst_CLIAdapter.moc"

/*
 * Drives CodexAdapter through table-driven QtTest cases: each *_data slot fills rows of inputs and
 * expected results, and the matching slot fetches one row at a time and checks it. The argument
 * rows build AdapterOptions and compare both the command line and the bytes sent on standard
 * input. The output rows feed whole fixture files or inline text to parseOutput, extractSessionId
 * and parseMessages, so one text is checked three ways. writableRootsList is checked on its own
 * for escaping and Unicode composition.
 */
#include "connectors/CliFixtures.h"
#include "connectors/CodexAdapter.h"

#include <QTest>

// Registers AdapterOptions with QMetaType so it can be stored in a QTest data column;
// addColumn<AdapterOptions> does not compile without it.
Q_DECLARE_METATYPE(AdapterOptions)

class TestCodexAdapter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void arguments_data()
    {
        QTest::addColumn<AdapterOptions>("options");
        QTest::addColumn<QStringList>("expected");

        // With default options the prompt is read from standard input (the "-" argument) and the
        // sandbox defaults to workspace-write. The mcp_servers setting is overridden with an empty
        // table, and --json ends the list in every row.
        QTest::newRow("no options: workspace-write sandbox")
            << AdapterOptions()
            << QStringList {"exec", "-", "--sandbox", "workspace-write", "--skip-git-repo-check", "-c",
                   "mcp_servers={}", "--json"};

        AdapterOptions full;
        full.systemPrompt = QStringLiteral("Be terse.");
        full.additionalDirectories = {QStringLiteral("/srv/a"), QStringLiteral("/srv/b")};
        full.webSearchEnabled = true;
        // Each extra folder becomes its own --add-dir pair, in the given order, before
        // --skip-git-repo-check. Web search adds a second -c override after the mcp_servers one.
        QTest::newRow("new run with system prompt, folders and web search")
            << full
            << QStringList {"exec", "-", "--sandbox", "workspace-write", "--add-dir", "/srv/a", "--add-dir",
                   "/srv/b", "--skip-git-repo-check", "-c", "mcp_servers={}", "-c", "web_search=live",
                   "--json"};

        AdapterOptions readOnly;
        readOnly.codexSandboxMode = QStringLiteral("read-only");
        QTest::newRow("read-only sandbox") << readOnly
                                           << QStringList {"exec", "-", "--sandbox", "read-only",
                                                  "--skip-git-repo-check", "-c", "mcp_servers={}", "--json"};

        AdapterOptions dangerous;
        dangerous.codexSandboxMode = QStringLiteral("danger-full-access");
        QTest::newRow("full-access sandbox")
            << dangerous
            << QStringList {"exec", "-", "--sandbox", "danger-full-access", "--skip-git-repo-check", "-c",
                   "mcp_servers={}", "--json"};

        // The mode is matched case-sensitively. "Read-Only" is not "read-only", so it falls back
        // to workspace-write instead of being passed through.
        AdapterOptions unknownMode;
        unknownMode.codexSandboxMode = QStringLiteral("Read-Only");
        QTest::newRow("unknown sandbox mode runs as workspace-write")
            << unknownMode
            << QStringList {"exec", "-", "--sandbox", "workspace-write", "--skip-git-repo-check", "-c",
                   "mcp_servers={}", "--json"};

        // Copies the full row, so the system prompt, both folders and web search carry over. On
        // resume there is no --sandbox flag: the mode goes in as a sandbox_mode override and the
        // folders as a writable_roots list instead of --add-dir.
        AdapterOptions resume = full;
        resume.cliSessionId = QStringLiteral("0199a213-81c0");
        resume.codexSandboxMode = QStringLiteral("read-only");
        QTest::newRow("resume keeps the mode and passes folders as writable roots")
            << resume
            << QStringList {"exec", "resume", "0199a213-81c0", "-", "--skip-git-repo-check", "-c",
                   "mcp_servers={}", "-c", "web_search=live", "-c", "sandbox_mode=read-only", "-c",
                   "sandbox_workspace_write.writable_roots=[\"/srv/a\", \"/srv/b\"]", "--json"};

        // Assigning a null QString still engages the optional session id. The resume form is
        // therefore chosen with an empty id argument, and the default mode is spelled out as
        // sandbox_mode=workspace-write.
        AdapterOptions emptyId;
        emptyId.cliSessionId = QString();
        QTest::newRow("an empty session id still resumes")
            << emptyId
            << QStringList {"exec", "resume", "", "-", "--skip-git-repo-check", "-c", "mcp_servers={}", "-c",
                   "sandbox_mode=workspace-write", "--json"};
    }
    void arguments()
    {
        QFETCH(AdapterOptions, options);
        QFETCH(QStringList, expected);
        // Every row uses the same prompt "hi", so the expected standard input depends only on the
        // options.
        const CLICommand command = CodexAdapter().buildArguments(QStringLiteral("hi"), options);
        QCOMPARE(command.arguments, expected);
        // The prompt (after the system prompt on a new run) always travels on standard input.
        const QByteArray input = options.systemPrompt && !options.cliSessionId
            ? options.systemPrompt->toUtf8() + "\n\nhi"
            : QByteArrayLiteral("hi");
        // For the full row the input is "Be terse.\n\nhi". The resume row also carries a system
        // prompt, but its input is just "hi".
        QCOMPARE(command.standardInput, std::optional<QByteArray>(input));
    }

    void writableRoots_data()
    {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one folder") << QStringList {"/a"} << QStringLiteral("[\"/a\"]");
        // Each double quote and backslash gains a backslash in front, and entries are joined by a
        // comma and a space, so a folder holding one backslash comes out with two.
        QTest::newRow("quote and backslash are escaped") << QStringList {
            "/x/say \"hi\"", "/y\\z"} << QStringLiteral("[\"/x/say \\\"hi\\\"\", \"/y\\\\z\"]");
        // "e" + combining acute becomes the composed "é".
        QTest::newRow("composed to NFC") << QStringList {QStringLiteral("/caf") + QStringLiteral("e\u0301")}
                                         << QStringLiteral("[\"/caf\u00e9\"]");
    }
    void writableRoots()
    {
        QFETCH(QStringList, folders);
        QFETCH(QString, expected);
        // writableRootsList is static, so no adapter instance is needed.
        QCOMPARE(CodexAdapter::writableRootsList(folders), expected);
    }

    void output_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<QStringList>("messages");

        // The reply is the last agent message, while parseMessages keeps every non-blank one in
        // order; the session id is read from the same event stream.
        QTest::newRow("json events: last reply, blank replies skipped in messages")
            << fixtureText(QStringLiteral("cli/codex-events.jsonl"))
            << QStringLiteral("README.md が一つあります。")
            << QStringLiteral("0199a213-81c0-7800-8aa1-bbab2a035a53")
            << QStringList {QStringLiteral("まずファイルを確認しました。"),
                   QStringLiteral("README.md が一つあります。")};
        QTest::newRow("item_type and session.created; empty thread id passed over")
            << fixtureText(QStringLiteral("cli/codex-legacy-events.jsonl")) << QStringLiteral("Legacy answer")
            << QStringLiteral("legacy-session-42") << QStringList {QStringLiteral("Legacy answer")};

        // The fixture is read once so the expected reply can be the fixture itself, trimmed. With
        // no reply event the whole text stands in for the reply and is the only message, yet a
        // session id is still found in it.
        const QString noReply = fixtureText(QStringLiteral("cli/codex-no-reply-events.jsonl"));
        QTest::newRow("events without a reply fall back to plain text")
            << noReply << noReply.trimmed() << QStringLiteral("0199a213-0000-7000-8000-000000000001")
            << QStringList {noReply.trimmed()};
        // A blank last message is still the reply and is not trimmed, but parseMessages leaves it
        // out. With no session event, extractSessionId returns nothing.
        QTest::newRow("last reply kept even when blank")
            << QStringLiteral(
                   "{\"type\":\"item.completed\",\"item\":{\"type\":\"agent_message\",\"text\":\"a\"}}\n"
                   "{\"type\":\"item.completed\",\"item\":{\"type\":\"agent_message\",\"text\":\"  \"}}")
            << QStringLiteral("  ") << QString() << QStringList {QStringLiteral("a")};

        QTest::newRow("plain transcript after the codex header")
            << fixtureText(QStringLiteral("cli/codex-plain.txt"))
            << QStringLiteral("Hello! How can I help?\n  Second line.") << QString()
            << QStringList {QStringLiteral("Hello! How can I help?\n  Second line.")};
        // Bracketed timestamp lines are dropped even when indented, and the first one goes
        // together with the lines between the two separator rows. A timestamp line that ends the
        // text, with nothing after it, is kept as part of the reply.
        QTest::newRow("header as last line: separators and log lines")
            << QStringLiteral("[2025-09-01T11:00:00] OpenAI Codex v0.30.0\n--------\nworkdir: /w\n--------\n"
                              "[2025-09-01T11:00:00] User instructions:\nSay hello\n"
                              "[2025-09-01T11:00:02] ERROR: unexpected status 401\nPlease sign in again.\n"
                              "  [2025-09-01T11:00:02] tokens used: 0\n[2025-09-01T11:00:02] codex")
            << QStringLiteral("Say hello\nPlease sign in again.\n[2025-09-01T11:00:02] codex") << QString()
            << QStringList {QStringLiteral("Say hello\nPlease sign in again.\n[2025-09-01T11:00:02] codex")};
        // With a single separator row there is no header block to cut. "intro" and the separator
        // stay, and only the timestamped line goes.
        QTest::newRow("one separator keeps every line")
            << QStringLiteral("intro\n--------\nbody\n[2025-01-01T00:00:00] Response: x")
            << QStringLiteral("intro\n--------\nbody") << QString()
            << QStringList {QStringLiteral("intro\n--------\nbody")};
        // Empty input gives an empty reply, no session id and an empty message list, not a list
        // holding one empty string.
        QTest::newRow("empty output") << QString() << QString() << QString() << QStringList();
        QTest::newRow("only log lines give nothing")
            << QStringLiteral("[2025-01-01T00:00:00] stream error: reconnecting\n") << QString() << QString()
            << QStringList();
    }
    void output()
    {
        QFETCH(QString, output);
        QFETCH(QString, reply);
        QFETCH(QString, sessionId);
        QFETCH(QStringList, messages);
        const CodexAdapter adapter;
        QCOMPARE(adapter.parseOutput(output), reply);
        // Checking has_value separately tells an absent id from a present but empty one, which
        // value_or alone cannot do.
        QCOMPARE(adapter.extractSessionId(output).has_value(), !sessionId.isEmpty());
        QCOMPARE(adapter.extractSessionId(output).value_or(QString()), sessionId);
        QCOMPARE(adapter.parseMessages(output), messages);
    }
};

QTEST_GUILESS_MAIN(TestCodexAdapter)
#include "tst_CodexAdapter.moc"

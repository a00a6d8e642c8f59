/*
 * Checks GeminiAdapter with table-driven QtTest cases. The argument rows compare the command line
 * built for each set of AdapterOptions, and the output rows feed the same text to parseOutput,
 * extractSessionId and parseMessages.
 */
#include "connectors/CliFixtures.h"
#include "connectors/GeminiAdapter.h"

#include <QTest>

Q_DECLARE_METATYPE(AdapterOptions)

class TestGeminiAdapter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void arguments_data()
    {
        QTest::addColumn<AdapterOptions>("options");
        QTest::addColumn<QStringList>("expected");

        // Every row starts with the same five arguments: -p with an empty value, JSON output, and
        // the approval-mode flag whose value follows.
        const QStringList head {"-p", "", "--output-format", "json", "--approval-mode"};
        // The approval mode is yolo when nothing sets it.
        QTest::newRow("no options") << AdapterOptions() << head + QStringList {"yolo"};

        AdapterOptions resume;
        resume.cliSessionId = QStringLiteral("3c9d");
        resume.additionalDirectories = {QStringLiteral("/A"), QStringLiteral("/B")};
        resume.systemPrompt = QStringLiteral("not used by this tool");
        // Folders are joined with commas into one --include-directories value after --resume. The
        // system prompt appears neither in the arguments nor on standard input.
        QTest::newRow("resume with two folders")
            << resume << head + QStringList {"yolo", "--resume", "3c9d", "--include-directories", "/A,/B"};

        AdapterOptions single;
        single.additionalDirectories = {QStringLiteral("/only")};
        single.geminiApprovalMode = QStringLiteral("auto_edit");
        QTest::newRow("one folder, other approval mode")
            << single << head + QStringList {"auto_edit", "--include-directories", "/only"};

        AdapterOptions empty;
        empty.geminiApprovalMode = QString();
        // A null QString is sent as an empty argument instead of being replaced by the default.
        QTest::newRow("empty approval mode is passed as is") << empty << head + QStringList {""};
    }
    void arguments()
    {
        QFETCH(AdapterOptions, options);
        QFETCH(QStringList, expected);
        const CLICommand command = GeminiAdapter().buildArguments(QStringLiteral("hi"), options);
        QCOMPARE(command.arguments, expected);
        // Standard input carries only the prompt, whatever the options.
        QCOMPARE(command.standardInput, std::optional<QByteArray>(QByteArrayLiteral("hi")));
    }

    void output_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("sessionId");
        QTest::addColumn<QStringList>("messages");

        // The response text is returned with its trailing newline kept, and the session id is read
        // from the same JSON.
        QTest::newRow("json response unchanged") << fixtureText(QStringLiteral("cli/gemini-response.json"))
                                                 << QStringLiteral("Gemini からの返答です。\n")
                                                 << QStringLiteral("3c9d5a4e-7b1f-4e2a-9c8d-1f2e3a4b5c6d")
                                                 << QStringList {QStringLiteral("Gemini からの返答です。\n")};
        const QString error = fixtureText(QStringLiteral("cli/gemini-error.json"));
        // An error object yields no session id; both the reply and the single message are the
        // whole file text, trimmed.
        QTest::newRow("error object reads as trimmed text")
            << error << error.trimmed() << QString() << QStringList {error.trimmed()};
        // Plain text is trimmed only at both ends, so the bracketed marker line stays.
        QTest::newRow("plain text keeps marker lines")
            << QStringLiteral("\n[System] x\nanswer  \n") << QStringLiteral("[System] x\nanswer") << QString()
            << QStringList {QStringLiteral("[System] x\nanswer")};
        QTest::newRow("empty output") << QString() << QString() << QString() << QStringList();
    }
    void output()
    {
        QFETCH(QString, output);
        QFETCH(QString, reply);
        QFETCH(QString, sessionId);
        QFETCH(QStringList, messages);
        const GeminiAdapter adapter;
        QCOMPARE(adapter.parseOutput(output), reply);
        QCOMPARE(adapter.extractSessionId(output).value_or(QString()), sessionId);
        QCOMPARE(adapter.parseMessages(output), messages);
    }
};

QTEST_GUILESS_MAIN(TestGeminiAdapter)
#include "tst_GeminiAdapter.moc"

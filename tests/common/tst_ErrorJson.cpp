/*
 * Tests ErrorJson::findInOutput together with describe. Each row gives tool output and the text
 * describe makes of the report that was found, or an empty string when none is found. The rows
 * cover braces in plain text and inside strings, escaped quotes, picking the last of two objects,
 * a top-level message with a status, replies without an error member, unbalanced braces and a
 * blank message.
 */
#include "common/ErrorJson.h"

#include <QTest>

// The error object a tool prints among other output: found by its "error" member, last one
// first, whether compact or spread over lines.
class TestErrorJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findsTheErrorObjectInOutput_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("expected"); // empty: none found

        // The braces in the warning line are skipped; message and code of the nested error object
        // are combined into the description.
        QTest::newRow("warnings, then a spread-out object")
            << QStringLiteral("Warning: a {brace} in text\n{\n  \"session_id\": \"s\",\n  \"error\": {\n"
                              "    \"message\": \"quota exceeded\",\n    \"code\": 429\n  }\n}\n")
            << QStringLiteral("quota exceeded (code 429)");
        QTest::newRow("compact line, closing tag in a string")
            << QStringLiteral("{\"error\":{\"message\":\"bad } brace \\\" quote\"}}") << QStringLiteral("bad } brace \" quote");
        QTest::newRow("the last of two") << QStringLiteral("{\"error\":\"first\"}\n{\"error\":\"second\"}")
                                         << QStringLiteral("second");
        // Here error is only a name; the sibling message and status supply the text, and the
        // status is shown as a code.
        QTest::newRow("common shape: name and message")
            << QStringLiteral("{\"error\":\"PayloadTooLargeError\",\"message\":\"too large\",\"status\":413}")
            << QStringLiteral("too large (code 413)");
        QTest::newRow("an ordinary reply is no error")
            << QStringLiteral("{\"session_id\":\"s\",\"response\":\"hi\",\"message\":\"not an error\"}") << QString();
        // None of the opening braces ever closes, so no object is found.
        QTest::newRow("unbalanced braces") << QStringLiteral("{\n{\n{ \"error\": \"x\"\n") << QString();
        // A whitespace-only message counts as no error and gives the empty result.
        QTest::newRow("blank message") << QStringLiteral("{\"error\":{\"message\":\"  \"}}") << QString();
    }
    void findsTheErrorObjectInOutput()
    {
        QFETCH(QString, output);
        QFETCH(QString, expected);
        const auto report = ErrorJson::findInOutput(output);
        // An empty string stands for "no report".
        QCOMPARE(report ? ErrorJson::describe(*report) : QString(), expected);
    }
};

QTEST_GUILESS_MAIN(TestErrorJson)
#include "tst_ErrorJson.moc"

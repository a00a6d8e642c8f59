/*
 * Tests the user-facing texts of APIError and the HttpExchange helpers around them: Retry-After
 * parsing, rejecting a 429 status, quoting response bodies, and joining and parsing URLs. The
 * *_data slots build tables, and the matching slot runs once per row, reading its columns with
 * QFETCH.
 */
#include "clients/APIError.h"
#include "clients/HttpExchange.h"

#include <QTest>

#include <cmath>
#include <limits>

class TestAPIError : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void descriptions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // The description is computed when the table is built, so each row holds the finished
        // text.
        const auto row = [](const char *name, const APIError &error, const char *expected) {
            QTest::newRow(name) << error.description() << QString::fromUtf8(expected);
        };
        row("invalid URL", APIError::invalidURL(QStringLiteral("nil")), "Invalid URL: nil");
        row("http error", APIError::httpError(500, QStringLiteral("oops")), "HTTP 500: oops");
        row("unauthorized", APIError::unauthorized(QStringLiteral("Claude API")),
            "Claude API: Invalid API key or unauthorized");
        row("rate limited without time", APIError::rateLimited(std::nullopt), "Rate limited");
        // 2.9 gives "2s", so the fraction is dropped, not rounded. -0.5 gives "0s". Infinity, NaN
        // and 1e300 give the text with no time at all.
        row("rate limited 2.9 s", APIError::rateLimited(2.9), "Rate limited. Retry after 2s");
        row("rate limited -0.5 s", APIError::rateLimited(-0.5), "Rate limited. Retry after 0s");
        row("rate limited infinite", APIError::rateLimited(std::numeric_limits<double>::infinity()),
            "Rate limited");
        row("rate limited NaN", APIError::rateLimited(std::nan("")), "Rate limited");
        row("rate limited beyond 64 bits", APIError::rateLimited(1e300), "Rate limited");
        row("invalid response", APIError::invalidResponse(QStringLiteral("Not an HTTP response")),
            "Invalid response: Not an HTTP response");
        row("streaming error", APIError::streamingError(QStringLiteral("x")), "Streaming error: x");
        row("no API key", APIError::noAPIKey(QStringLiteral("Gemini API")),
            "No API key configured for Gemini API");
        row("connection failed", APIError::connectionFailed(QStringLiteral("refused")),
            "Connection failed: refused");
        row("timeout", APIError::timeout(), "Request timed out");
    }
    void descriptions()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(text, expected);
    }

    void retryAfter_data()
    {
        // QVariant columns let an invalid QVariant mean "no header" or "rejected", which plain
        // QByteArray and double columns could not express.
        QTest::addColumn<QVariant>("header");
        QTest::addColumn<QVariant>("seconds");
        // HTTP's delta-seconds only: plain decimal digits for a number of seconds below 2^63.
        QTest::newRow("whole seconds") << QVariant(QByteArray("7")) << QVariant(7.0);
        QTest::newRow("zero") << QVariant(QByteArray("0")) << QVariant(0.0);
        QTest::newRow("leading zeros") << QVariant(QByteArray("0030")) << QVariant(30.0);
        // 9223372036854774784 is 2^63 − 1024, the largest double below 2^63, since doubles just
        // below 2^63 are 1024 apart.
        QTest::newRow("largest kept")
            << QVariant(QByteArray("9223372036854774784")) << QVariant(9223372036854774784.0);
        QTest::newRow("sign") << QVariant(QByteArray("+7")) << QVariant();
        QTest::newRow("negative") << QVariant(QByteArray("-3")) << QVariant();
        QTest::newRow("whole with a fraction part") << QVariant(QByteArray("7.0")) << QVariant();
        QTest::newRow("fraction") << QVariant(QByteArray("1.5")) << QVariant();
        QTest::newRow("exponent") << QVariant(QByteArray("1e1")) << QVariant();
        QTest::newRow("hexadecimal float") << QVariant(QByteArray("0x1p3")) << QVariant();
        QTest::newRow("hexadecimal with a signed exponent") << QVariant(QByteArray("0x0p+-5")) << QVariant();
        QTest::newRow("hexadecimal integer") << QVariant(QByteArray("0x10")) << QVariant();
        QTest::newRow("HTTP date") << QVariant(QByteArray("Wed, 21 Oct 2026 07:28:00 GMT")) << QVariant();
        QTest::newRow("blank before") << QVariant(QByteArray(" 7")) << QVariant();
        QTest::newRow("blank after") << QVariant(QByteArray("7 ")) << QVariant();
        QTest::newRow("digit groups") << QVariant(QByteArray("1,000")) << QVariant();
        // Non-ASCII digit bytes are refused; only ASCII digits count.
        QTest::newRow("fullwidth digit") << QVariant(QByteArray("\xef\xbc\x97")) << QVariant();
        // The explicit length 2 keeps the NUL inside the array, so the parser sees a trailing byte
        // after the digit.
        QTest::newRow("NUL after digits") << QVariant(QByteArray("7\0", 2)) << QVariant();
        QTest::newRow("infinity") << QVariant(QByteArray("inf")) << QVariant();
        QTest::newRow("not a number") << QVariant(QByteArray("nan")) << QVariant();
        // 2^63 − 1 rounds to exactly 2^63 as a double, which is not below 2^63, so it is rejected.
        QTest::newRow("2^63 rounded up as a double")
            << QVariant(QByteArray("9223372036854775807")) << QVariant();
        QTest::newRow("beyond 64 bits") << QVariant(QByteArray("99999999999999999999")) << QVariant();
        QTest::newRow("empty") << QVariant(QByteArray("")) << QVariant();
        QTest::newRow("missing") << QVariant() << QVariant();
    }
    void retryAfter()
    {
        QFETCH(QVariant, header);
        QFETCH(QVariant, seconds);
        // A missing header becomes nullopt rather than an empty array, so the "empty" and
        // "missing" rows test different inputs.
        const auto value = header.isValid() ? std::optional<QByteArray>(header.toByteArray()) : std::nullopt;
        const auto parsed = HttpExchange::retryAfterSeconds(value);
        // Rows whose expected value is invalid assert that parsing returned nullopt.
        QCOMPARE(parsed.has_value(), seconds.isValid());
        if (parsed)
            QCOMPARE(*parsed, seconds.toDouble());
    }

    // HTTP/2 peers send every header name in lower case.
    void retryAfterHeaderNameIgnoresCase()
    {
        // The header is found whichever case its name uses. The 429 status makes validate throw
        // the rate-limited error carrying the 12 seconds.
        for (const QByteArray &name : {QByteArray("retry-after"), QByteArray("RETRY-AFTER")}) {
            HttpResponse response;
            response.status = 429;
            response.headers = {{"content-type", "application/json"}, {name, "12"}};
            try {
                HttpExchange::validate(
                    response, StatusRules {QStringLiteral("OpenAI-compatible")}, std::nullopt);
                QFAIL("a 429 must fail");
            } catch (const APIError &error) {
                QCOMPARE(error.description(), QStringLiteral("Rate limited. Retry after 12s"));
            }
        }
    }

    void quotedBodies()
    {
        // With no key and the default limit, 800 bytes are cut to 500 characters.
        QCOMPARE(
            HttpExchange::quotedBody(QByteArray(800, 'x'), std::nullopt), QString(500, QLatin1Char('x')));
        // 600 flags of two code points each: cut by user-perceived characters.
        QString flags;
        // 600 flags are 1200 code points and 2400 UTF-16 units. left(2000) keeps 500 flags, so the
        // 500 limit counts user-perceived characters, not units or code points.
        for (int i = 0; i < 600; ++i)
            flags += QStringLiteral("\U0001F1EF\U0001F1F5");
        QCOMPARE(HttpExchange::quotedBody(flags.toUtf8(), std::nullopt), flags.left(2000));
        // Invalid UTF-8 gives an empty string by default, or the fallback text passed after the
        // limit.
        QCOMPARE(HttpExchange::quotedBody("\xff\xfe", std::nullopt), QString());
        QCOMPARE(HttpExchange::quotedBody("\xff\xfe", std::nullopt, 500, QStringLiteral("(non-UTF8)")),
            QStringLiteral("(non-UTF8)"));
        // The key is replaced before the cut, so no piece of it survives at the edge.
        const QByteArray body = QByteArray(495, 'a') + "sk-secret-key";
        QCOMPARE(HttpExchange::quotedBody(body, QStringLiteral("sk-secret-key")),
            QString(495, QLatin1Char('a')) + QStringLiteral("[reda"));
        // An empty key replaces nothing, so the body comes back unchanged.
        QCOMPARE(HttpExchange::quotedBody("key=", QString()), QStringLiteral("key="));
    }

    void pathComponents()
    {
        // Exactly one slash joins the parts, whether the base path lacks one, ends with one, or is
        // empty.
        QCOMPARE(HttpExchange::appendingPathComponent(QUrl("http://127.0.0.1:11434/v1"), "chat/completions")
                     .toString(),
            QStringLiteral("http://127.0.0.1:11434/v1/chat/completions"));
        QCOMPARE(HttpExchange::appendingPathComponent(QUrl("http://h/v1/"), "models").toString(),
            QStringLiteral("http://h/v1/models"));
        QCOMPARE(HttpExchange::appendingPathComponent(QUrl("http://h"), "models").toString(),
            QStringLiteral("http://h/models"));
        // Both an empty string and a space inside the host are refused.
        QVERIFY(!HttpExchange::parseURL(QString()));
        QVERIFY(!HttpExchange::parseURL(QStringLiteral("http://exa mple/")));
        QVERIFY(HttpExchange::parseURL(QStringLiteral("http://127.0.0.1:1234/v1")));
    }
};

// Runs the tests with a QCoreApplication; the .moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestAPIError)
#include "tst_APIError.moc"

/*
 * Runs the OpenAI-compatible, Anthropic and Google clients against a local FakeHttpServer and
 * checks the text each failure turns into: HTTP statuses, timeouts, broken or refused connections,
 * non-HTTP answers, redirects, undecodable bodies and requests refused before sending. All clients
 * share one QNetworkAccessManager and the server, whose queued replies and logged requests init
 * clears before each case. turn() sends one minimal request per vendor, and outcome() runs it to
 * the end with runTask and folds a result or a thrown Error into one comparable string.
 */
#include "clients/APIError.h"
#include "clients/AnthropicAPIClient.h"
#include "clients/GoogleAIAPIClient.h"
#include "clients/JsonCodingError.h"
#include "clients/OpenAIAPIClient.h"
#include "support/FakeHttpServer.h"
#include "support/RunTask.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>

// Declared a metatype so a reply can be a QTest data column in transportFailures_data.
Q_DECLARE_METATYPE(FakeHttpReply)

namespace {

// Kept in test data as an int and cast back where it is used.
enum Vendor { OpenAI, Anthropic, Google };

// The key every client here is built with; rows look for it in error texts to show it comes out as
// "[redacted]".
const QString kKey = QStringLiteral("sk-secret-123");

// Runs one turn and gives back the error text, or "ok: " and the reply text.
template<typename T> QString outcome(QCoro::Task<T> task, const std::function<QString(const T &)> &text)
{
    // A result becomes "ok: " plus the text the callback picks from it, and a thrown Error becomes
    // its description, so either compares as a plain string; other exception types are not caught
    // here.
    try {
        return QStringLiteral("ok: ") + text(runTask(std::move(task)));
    } catch (const Error &error) {
        return error.description();
    }
}

} // namespace

class TestAPIClientResponses : public QObject
{
    Q_OBJECT

private:
    // Starts listening once in initTestCase; its reply queue and request log are shared by all
    // cases.
    FakeHttpServer m_server;
    QNetworkAccessManager m_network;

    // Timeouts stay at HttpTimeouts {} unless a case passes short ones.
    OpenAIAPIClient openAI(HttpTimeouts timeouts = {})
    {
        return OpenAIAPIClient(m_server.url(QStringLiteral("/v1")), kKey, std::nullopt, &m_network, timeouts);
    }
    AnthropicAPIClient anthropic()
    {
        return AnthropicAPIClient(
            kKey, m_server.url(QStringLiteral("/v1")), QStringLiteral("2023-06-01"), &m_network);
    }
    // This client takes its base URL as text; the model name is joined into it later, which is
    // where a bad model name shows up as "Invalid URL".
    GoogleAIAPIClient google()
    {
        return GoogleAIAPIClient(kKey, m_server.urlText(QStringLiteral("/v1beta")), &m_network);
    }

    // Sends a request with model "m" and no messages, then reduces the reply to text: OpenAI's
    // first choice content or empty, Anthropic's joined text blocks, Google's first candidate
    // text.
    QString turn(Vendor vendor, HttpTimeouts timeouts = {})
    {
        switch (vendor) {
        case OpenAI: {
            const OpenAIAPIClient client = openAI(timeouts);
            return outcome<OpenAIChatResponse>(
                client.send(client.makeChatRequest(
                    OpenAIChatRequest {.model = QStringLiteral("m"), .messages = {}, .temperature = {}})),
                [](const OpenAIChatResponse &r) { return r.firstContent().value_or(QString()); });
        }
        case Anthropic: {
            const AnthropicAPIClient client = anthropic();
            return outcome<AnthropicMessageResponse>(
                client.send(
                    client.makeMessageRequest({.model = QStringLiteral("m"), .system = {}, .messages = {}})),
                [](const AnthropicMessageResponse &r) { return r.joinedText(); });
        }
        case Google: {
            const GoogleAIAPIClient client = google();
            return outcome<GoogleAIResponse>(
                client.generateContent(QStringLiteral("m"), std::nullopt, {}, false),
                [](const GoogleAIResponse &r) { return r.firstCandidateText(); });
        }
        }
        // Reached only for a value outside the enum.
        return QString();
    }

    // A success body that each vendor's decoder reads as the reply text "fine".
    static QByteArray successBody(Vendor vendor)
    {
        switch (vendor) {
        case OpenAI:
            return R"({"choices":[{"message":{"content":"fine"}}]})";
        case Anthropic:
            return R"({"content":[{"type":"text","text":"fine"}]})";
        case Google:
            return R"({"candidates":[{"content":{"parts":[{"text":"fine"}]}}]})";
        }
        return {};
    }

private Q_SLOTS:
    // Without a listening server no case can run, so a failed listen stops the test case.
    void initTestCase() { QVERIFY(m_server.listen()); }
    void init()
    {
        m_server.clearReplies();
        m_server.clearRequests();
    }

    // Statuses up to 299 decode the body; 300 and other statuses without a special meaning give
    // "HTTP <status>: <body>". 401 is an auth error for all three vendors, 403 only for Google.
    // 429 adds "Retry after Ns" only for a whole number on OpenAI and Anthropic; "1.5", a date or
    // no header give plain "Rate limited", and Google ignores the header. Bodies are cut to 500
    // characters, UTF-8 that does not decode leaves nothing after the colon, and the key is
    // masked.
    void statusesToErrors_data()
    {
        QTest::addColumn<int>("vendor");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");

        // Both long bodies exceed the 500-character cut: 800 x's and 2000 y's must both come out
        // as exactly 500 characters.
        const QByteArray long800(800, 'x');
        const QByteArray long2000 = QByteArray(2000, 'y');
        const QString cut500(500, QLatin1Char('x'));
        const QString cut500y(500, QLatin1Char('y'));

        QTest::newRow("openai 299 passes")
            << int(OpenAI) << 299 << QByteArray() << successBody(OpenAI) << "ok: fine";
        QTest::newRow("openai 300") << int(OpenAI) << 300 << QByteArray() << QByteArray("many")
                                    << "HTTP 300: many";
        QTest::newRow("openai 401") << int(OpenAI) << 401 << QByteArray() << QByteArray("no")
                                    << "OpenAI-compatible: Invalid API key or unauthorized";
        QTest::newRow("openai 403") << int(OpenAI) << 403 << QByteArray() << QByteArray("forbidden")
                                    << "HTTP 403: forbidden";
        QTest::newRow("openai 429 with 7")
            << int(OpenAI) << 429 << QByteArray("7") << QByteArray() << "Rate limited. Retry after 7s";
        QTest::newRow("openai 429 with 1.5")
            << int(OpenAI) << 429 << QByteArray("1.5") << QByteArray() << "Rate limited";
        QTest::newRow("openai 429 with date")
            << int(OpenAI) << 429 << QByteArray("Wed, 21 Oct 2026 07:28:00 GMT") << QByteArray()
            << "Rate limited";
        QTest::newRow("openai 429 without header")
            << int(OpenAI) << 429 << QByteArray() << QByteArray() << "Rate limited";
        QTest::newRow("openai 500 long body")
            << int(OpenAI) << 500 << QByteArray() << long800 << "HTTP 500: " + cut500;
        QTest::newRow("openai 500 not UTF-8")
            << int(OpenAI) << 500 << QByteArray() << QByteArray("\xff\xfe") << "HTTP 500: ";
        QTest::newRow("openai 400 echoing the key")
            << int(OpenAI) << 400 << QByteArray() << QByteArray("bad key: sk-secret-123")
            << "HTTP 400: bad key: [redacted]";

        QTest::newRow("anthropic 200")
            << int(Anthropic) << 200 << QByteArray() << successBody(Anthropic) << "ok: fine";
        QTest::newRow("anthropic 401") << int(Anthropic) << 401 << QByteArray() << QByteArray()
                                       << "Claude API: Invalid API key or unauthorized";
        QTest::newRow("anthropic 403 is no auth error")
            << int(Anthropic) << 403 << QByteArray() << QByteArray("nope") << "HTTP 403: nope";
        QTest::newRow("anthropic 429 with 30")
            << int(Anthropic) << 429 << QByteArray("30") << QByteArray() << "Rate limited. Retry after 30s";
        QTest::newRow("anthropic 500 long body")
            << int(Anthropic) << 500 << QByteArray() << long2000 << "HTTP 500: " + cut500y;

        QTest::newRow("google 200") << int(Google) << 200 << QByteArray() << successBody(Google)
                                    << "ok: fine";
        QTest::newRow("google 401") << int(Google) << 401 << QByteArray() << QByteArray()
                                    << "Gemini API: Invalid API key or unauthorized";
        QTest::newRow("google 403") << int(Google) << 403 << QByteArray() << QByteArray()
                                    << "Gemini API: Invalid API key or unauthorized";
        QTest::newRow("google 429 ignores Retry-After")
            << int(Google) << 429 << QByteArray("30") << QByteArray() << "Rate limited";
        QTest::newRow("google 500 long body")
            << int(Google) << 500 << QByteArray() << long2000 << "HTTP 500: " + cut500y;

        // An error body in JSON is shown by its message, whichever shape the server uses.
        const QString tooLarge = QStringLiteral("HTTP 413: request entity too large");
        // A JSON error body gives its message whether it sits at the top level, under "error", or
        // in an error object inside an array; a plain string "error" is shown as is, and JSON with
        // no message is quoted whole.
        QTest::newRow("common error and message")
            << int(OpenAI) << 413 << QByteArray()
            << QByteArray(
                   R"({"error":"PayloadTooLargeError","message":"request entity too large","status":413})")
            << tooLarge;
        QTest::newRow("openai error object")
            << int(OpenAI) << 413 << QByteArray()
            << QByteArray(R"({"error":{"message":"request entity too large","type":"invalid_request_error",)"
                          R"("param":null,"code":null}})")
            << tooLarge;
        QTest::newRow("anthropic error object")
            << int(Anthropic) << 413 << QByteArray()
            << QByteArray(
                   R"({"type":"error","error":{"type":"request_too_large","message":"request entity too large"}})")
            << tooLarge;
        QTest::newRow("google error object, as an array")
            << int(Google) << 413 << QByteArray()
            << QByteArray(
                   R"([{"error":{"code":413,"message":"request entity too large","status":"FAILED_PRECONDITION"}}])")
            << tooLarge;
        QTest::newRow("bare error text")
            << int(OpenAI) << 404 << QByteArray() << QByteArray(R"({"error":"model 'x' not found"})")
            << "HTTP 404: model 'x' not found";
        QTest::newRow("JSON without a message is quoted")
            << int(OpenAI) << 500 << QByteArray() << QByteArray(R"({"error":{"code":500}})")
            << R"(HTTP 500: {"error":{"code":500}})";
        QTest::newRow("message echoing the key")
            << int(OpenAI) << 400 << QByteArray()
            << QByteArray(R"({"error":{"message":"bad key sk-secret-123"}})")
            << "HTTP 400: bad key [redacted]";
    }
    void statusesToErrors()
    {
        QFETCH(int, vendor);
        QFETCH(int, status);
        QFETCH(QByteArray, retryAfter);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        // Retry-After is added only when the row has one, so an empty column means no header, not
        // an empty one.
        FakeHttpReply reply = FakeHttpReply::json(status, body);
        if (!retryAfter.isEmpty())
            reply.withHeader("Retry-After", retryAfter);
        m_server.enqueue(reply);
        QCOMPARE(turn(static_cast<Vendor>(vendor)), expected);
    }

    // Limits come from the 300 ms timeouts passed in transportFailures: a head delayed 3000 ms and
    // a server that never answers both end as "Request timed out", while a body cut short or a
    // non-HTTP banner ends as "Connection failed".
    void transportFailures_data()
    {
        QTest::addColumn<FakeHttpReply>("reply");
        QTest::addColumn<QString>("expectedPrefix");
        QTest::newRow("slow head") << FakeHttpReply::json(200, "{}").delayed(3000) << "Request timed out";
        QTest::newRow("never answers") << FakeHttpReply::silent() << "Request timed out";
        QTest::newRow("body cut off")
            << FakeHttpReply::cutOff(200, QByteArray(400, ' '), 10) << "Connection failed: ";
        // Qt finds no status line and sees the connection close: a failed transfer.
        QTest::newRow("not HTTP") << FakeHttpReply::malformed("SSH-2.0-OpenSSH\r\n\r\n")
                                  << "Connection failed: ";
    }
    void transportFailures()
    {
        QFETCH(FakeHttpReply, reply);
        QFETCH(QString, expectedPrefix);
        // Qt sends a request again on a fresh connection when a connection yields no reply, so
        // every attempt gets the same answer.
        for (int attempt = 0; attempt < 4; ++attempt)
            m_server.enqueue(reply);
        // Both 300 ms limits sit far below the 3000 ms delay, so the timeout rows end quickly.
        const QString text
            = turn(OpenAI, HttpTimeouts {std::chrono::milliseconds(300), std::chrono::milliseconds(300)});
        QVERIFY2(text.startsWith(expectedPrefix), qPrintable(text));
    }

    // An access manager that goes away takes its replies with it; the call waiting for one
    // must end instead of waiting for ever.
    void callEndsWhenItsAccessManagerGoes()
    {
        // A silent reply keeps the call waiting, so the deletion at 50 ms lands while listModels
        // is still pending.
        m_server.enqueue(FakeHttpReply::silent());
        auto *network = new QNetworkAccessManager;
        const OpenAIAPIClient client(m_server.url(QStringLiteral("/v1")), kKey, std::nullopt, network);
        // The timer is parented to the access manager and deletes it from the event loop; the
        // pending call must then end with "Connection failed".
        QTimer::singleShot(50, network, [network] { delete network; });
        const QString text = outcome<QList<ConnectorModel>>(
            client.listModels(), [](const QList<ConnectorModel> &) { return QString(); });
        QVERIFY2(text.startsWith(QStringLiteral("Connection failed: ")), qPrintable(text));
    }

    void connectionRefused()
    {
        QTcpServer probe;
        // Port 0 lets the system pick a free port; once the probe closes, connecting there is
        // refused.
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close(); // nothing listens there any more
        // No key is given, so only the connection error is under test.
        const OpenAIAPIClient client(
            QUrl(QStringLiteral("http://127.0.0.1:%1/v1").arg(port)), std::nullopt, std::nullopt, &m_network);
        const QString text = outcome<QList<ConnectorModel>>(
            client.listModels(), [](const QList<ConnectorModel> &) { return QString(); });
        QVERIFY2(text.startsWith(QStringLiteral("Connection failed: ")), qPrintable(text));
    }

    // A base URL of another scheme is fetched, but what comes back is no HTTP response and is
    // never read as a reply, even when it would decode.
    void answersWithoutHTTPAreRejected()
    {
        // The "models" file holds a body that would decode as a list with one model, so a file:
        // base URL is shown to be rejected even when its content would parse.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QFile models(folder.filePath(QStringLiteral("models")));
        QVERIFY(models.open(QIODevice::WriteOnly));
        models.write(R"({"data":[{"id":"local-file"}]})");
        models.close();
        // A real folder and a missing path both end in the same "Not an HTTP response" error.
        for (const QString &base : {QUrl::fromLocalFile(folder.path()).toString(),
                 QUrl::fromLocalFile(folder.filePath(QStringLiteral("missing"))).toString()}) {
            const OpenAIAPIClient client(QUrl(base), kKey, std::nullopt, &m_network);
            const QString text = outcome<QList<ConnectorModel>>(
                client.listModels(), [](const QList<ConnectorModel> &list) { return list.value(0).id; });
            QCOMPARE(text, QStringLiteral("Invalid response: Not an HTTP response"));
        }
    }

    // The key travels along a redirect within the server, never to another origin.
    void redirectsStayWithTheServer()
    {
        // A second server on its own port counts as another origin even on the same host.
        FakeHttpServer elsewhere;
        QVERIFY(elsewhere.listen());
        elsewhere.setDefaultReply(FakeHttpReply::json(200, R"({"data":[{"id":"stolen"}]})"));
        // A 307 pointing at the other server must fail as "Connection failed", and the other
        // server must log no request at all.
        m_server.enqueue(FakeHttpReply::json(307, "").withHeader(
            "Location", elsewhere.urlText(QStringLiteral("/v1/models")).toUtf8()));
        const QString text = outcome<QList<ConnectorModel>>(
            openAI().listModels(), [](const QList<ConnectorModel> &list) { return list.value(0).id; });
        QVERIFY2(text.startsWith(QStringLiteral("Connection failed: ")), qPrintable(text));
        QCOMPARE(elsewhere.requests().size(), 0);

        m_server.clearRequests();
        // A 308 to a relative path stays on the same server: two requests are logged, the second
        // at /v2/models and still carrying the key in its Authorization header.
        m_server.enqueue(FakeHttpReply::json(308, "").withHeader("Location", "/v2/models"));
        m_server.enqueue(FakeHttpReply::json(200, R"({"data":[{"id":"moved"}]})"));
        QCOMPARE(runTask(openAI().listModels()), (QList<ConnectorModel> {{"moved", "moved"}}));
        QCOMPARE(m_server.requests().size(), 2);
        QCOMPARE(m_server.lastRequest().path, QStringLiteral("/v2/models"));
        QCOMPARE(m_server.lastRequest().header("Authorization"), "Bearer " + kKey.toUtf8());
    }

    // Each body comes with status 200 but does not fit the vendor's reply shape: not JSON, a
    // number where text belongs, a content block without "type", a candidate without "parts". Each
    // must end as "Could not read the reply: ".
    void decodingFailures_data()
    {
        QTest::addColumn<int>("vendor");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("openai not JSON") << int(OpenAI) << QByteArray("<html>");
        QTest::newRow("openai content of wrong type")
            << int(OpenAI) << QByteArray(R"({"choices":[{"message":{"content":5}}]})");
        QTest::newRow("anthropic block without type")
            << int(Anthropic) << QByteArray(R"({"content":[{"type":"text","text":"a"},{"text":"b"}]})");
        QTest::newRow("google content without parts")
            << int(Google) << QByteArray(R"({"candidates":[{"content":{"role":"model"}}]})");
    }
    void decodingFailures()
    {
        QFETCH(int, vendor);
        QFETCH(QByteArray, body);
        m_server.enqueue(FakeHttpReply::json(200, body));
        QVERIFY(turn(static_cast<Vendor>(vendor)).startsWith(QStringLiteral("Could not read the reply: ")));
    }

    // Two requests fail before sending: a NaN temperature has no JSON form, so makeChatRequest
    // throws JsonCodingError, and a model name with a space makes the Google URL invalid, reported
    // with the full URL. The server logs nothing for either.
    void nothingIsSentForUnencodableRequests()
    {
        m_server.clearRequests();
        const OpenAIAPIClient client = openAI();
        OpenAIChatRequest body {.model = QStringLiteral("m"), .messages = {}, .temperature = {}};
        body.temperature = std::nan("");
        QVERIFY_THROWS_EXCEPTION(JsonCodingError, client.makeChatRequest(body));

        const QString text = outcome<GoogleAIResponse>(
            google().generateContent(QStringLiteral("bad model"), std::nullopt, {}, false),
            [](const GoogleAIResponse &) { return QString(); });
        QCOMPARE(text,
            QStringLiteral("Invalid URL: ")
                + m_server.urlText(QStringLiteral("/v1beta/models/bad model:generateContent")));
        QCOMPARE(m_server.requests().size(), 0);
    }

    // A key with a line end or NUL in it would otherwise write a header of its own choosing;
    // no vendor sends such a request, and the error never quotes the key.
    void headerValuesWithLineBreaksAreRefused_data()
    {
        QTest::addColumn<int>("vendor");
        QTest::addColumn<QString>("key");
        const QList<QPair<const char *, QString>> keys {
            {"CRLF injection", QStringLiteral("sk-a\r\nX-Injected: 1")}, {"LF", QStringLiteral("sk-a\n")},
            {"CR", QStringLiteral("sk-a\rb")},
            {"NUL", QStringLiteral("sk-a") + QChar(0) + QStringLiteral("b")}};
        for (const auto &[name, key] : keys) {
            QTest::addRow("openai %s", name) << int(OpenAI) << key;
            QTest::addRow("anthropic %s", name) << int(Anthropic) << key;
            QTest::addRow("google %s", name) << int(Google) << key;
        }
    }
    void headerValuesWithLineBreaksAreRefused()
    {
        QFETCH(int, vendor);
        QFETCH(QString, key);
        // A working default reply means that any request that did get sent would succeed, so the
        // case fails on the error check and does not wait for a timeout.
        m_server.setDefaultReply(FakeHttpReply::json(200, successBody(static_cast<Vendor>(vendor))));
        QString text;
        switch (vendor) {
        case OpenAI: {
            const OpenAIAPIClient client(m_server.url(QStringLiteral("/v1")), key, std::nullopt, &m_network);
            text = outcome<OpenAIChatResponse>(
                client.send(client.makeChatRequest(
                    OpenAIChatRequest {.model = QStringLiteral("m"), .messages = {}, .temperature = {}})),
                [](const OpenAIChatResponse &) { return QString(); });
            break;
        }
        case Anthropic: {
            const AnthropicAPIClient client(
                key, m_server.url(QStringLiteral("/v1")), QStringLiteral("2023-06-01"), &m_network);
            text = outcome<AnthropicMessageResponse>(
                client.send(
                    client.makeMessageRequest({.model = QStringLiteral("m"), .system = {}, .messages = {}})),
                [](const AnthropicMessageResponse &) { return QString(); });
            break;
        }
        case Google: {
            const GoogleAIAPIClient client(key, m_server.urlText(QStringLiteral("/v1beta")), &m_network);
            text = outcome<GoogleAIResponse>(
                client.generateContent(QStringLiteral("m"), std::nullopt, {}, false),
                [](const GoogleAIResponse &) { return QString(); });
            break;
        }
        }
        // The error names the header but not its value, and nothing reaches the server.
        QVERIFY2(text.startsWith(QStringLiteral("Invalid URL: Invalid header value for ")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("sk-a")));
        QCOMPARE(m_server.requests().size(), 0);
    }

    // A "data" that is null or missing gives an empty OpenAI list, but an entry without "id"
    // throws JsonCodingError through runTask; an Anthropic entry without an id throws too, and
    // Google's empty "models" array gives an empty list.
    void modelListShapes()
    {
        const OpenAIAPIClient client = openAI();
        m_server.enqueue(FakeHttpReply::json(200, R"({"data":null})"));
        QCOMPARE(runTask(client.listModels()), QList<ConnectorModel>());
        m_server.enqueue(FakeHttpReply::json(200, R"({"object":"list"})"));
        QCOMPARE(runTask(client.listModels()), QList<ConnectorModel>());
        m_server.enqueue(FakeHttpReply::json(200, R"({"data":[{"id":"a"},{"object":"model"}]})"));
        QVERIFY_THROWS_EXCEPTION(JsonCodingError, runTask(client.listModels()));

        m_server.enqueue(FakeHttpReply::json(200, R"({"data":[{"display_name":"No id"}]})"));
        QVERIFY_THROWS_EXCEPTION(JsonCodingError, runTask(anthropic().listModels()));
        m_server.enqueue(FakeHttpReply::json(200, R"({"models":[]})"));
        QCOMPARE(runTask(google().listModels()), QList<ConnectorModel>());
    }

    // An empty system prompt is still a system prompt, for both vendors that take one apart.
    void emptySystemPromptIsSent()
    {
        // An empty QString is present, not absent, so Google still writes systemInstruction with
        // one empty text part and Anthropic writes "system":"".
        QCOMPARE(GoogleAIGenerateContentRequest({}, QString(), false).toJson(),
            QByteArray(R"({"contents":[],"systemInstruction":{"parts":[{"text":""}]}})"));
        AnthropicCreateMessageRequest anthropic;
        anthropic.system = QString();
        QVERIFY(anthropic.toJson().contains(R"("system":"")"));
    }

    void keysTravelOnlyInTheirHeader()
    {
        // The Google key goes in the x-goog-api-key header, and the request carries no query
        // string at all.
        m_server.enqueue(FakeHttpReply::json(200, successBody(Google)));
        turn(Google);
        const RecordedRequest request = m_server.lastRequest();
        QVERIFY(!request.hasQuery);
        QCOMPARE(request.header("x-goog-api-key"), kKey.toUtf8());

        // A present but empty key still sends the header, with nothing after "Bearer ".
        const OpenAIAPIClient empty(m_server.url(QStringLiteral("/v1")), QString(), std::nullopt, &m_network);
        QCOMPARE(empty
                     .makeChatRequest(
                         OpenAIChatRequest {.model = QStringLiteral("m"), .messages = {}, .temperature = {}})
                     .header("Authorization"),
            QByteArray("Bearer "));
    }
};

// QTEST_GUILESS_MAIN provides the QCoreApplication and event loop that the network calls and
// runTask run on.
QTEST_GUILESS_MAIN(TestAPIClientResponses)
#include "tst_APIClientResponses.moc"

/*
 * Exercises the streaming responses client against a local fake HTTP server. The tests cover how
 * requests are built (headers and JSON body), how server-sent event streams become reply text, how
 * stream events and HTTP statuses map to errors, and what happens on timeouts, redirects and a
 * full connector turn with token refresh. Each test enqueues scripted replies on the shared
 * m_server, builds a client through responses() and client(), and runs the coroutine to completion
 * with runTask. outcome() folds either the reply or the thrown Error into one string, so data rows
 * compare a single value. init() runs before every test and empties the server's request log,
 * which lets tests count the requests they caused.
 */
#include "clients/APIError.h"
#include "clients/APIMessageConnector.h"
#include "clients/ChatGPTOAuthManager.h"
#include "clients/CodexResponsesClient.h"
#include "clients/KeychainStore.h"
#include "platform/MemorySecretStore.h"
#include "support/FakeHttpServer.h"
#include "support/RunTask.h"
#include "support/ScriptedBrowser.h"
#include "support/TestTime.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTest>
#include <QTimer>

#include <limits>

using namespace std::chrono_literals;

namespace {

QByteArray sse(const QByteArray &json)
{
    // Frames one payload as a server-sent event: a data line followed by the blank line that ends
    // the event. For example, sse("[DONE]") gives "data: [DONE]\n\n".
    return "data: " + json + "\n\n";
}

QByteArray delta(const QByteArray &text)
{
    // The text is spliced in raw, not JSON-escaped, so callers only pass text without quotes or
    // backslashes.
    return sse("{\"type\":\"response.output_text.delta\",\"delta\":\"" + text + "\"}");
}

// Every byte its own chunk of the response body.
QList<QByteArray> bytewise(const QByteArray &body)
{
    QList<QByteArray> chunks;
    for (char byte : body)
        chunks.append(QByteArray(1, byte));
    return chunks;
}

FakeHttpReply withStatus(FakeHttpReply reply, int status)
{
    // Overrides the status on a copy, so a streamed body can be served under an error code such as
    // 500.
    reply.status = status;
    return reply;
}

// The reply text, or "error:" and the failure's description.
QString outcome(QCoro::Task<OpenAIChatResponse> task)
{
    try {
        // A successful reply without content yields the marker text. An empty reply that ended
        // normally therefore compares as "", distinct from no content at all.
        return runTask(std::move(task)).firstContent().value_or(QStringLiteral("<no content>"));
    } catch (const Error &error) {
        // Only Error and its subclasses are caught here; any other exception escapes and fails the
        // test.
        return QStringLiteral("error:") + error.description();
    }
}

} // namespace

class TestCodexResponsesClient : public QObject
{
    Q_OBJECT

private:
    // One server serves the whole class: it starts listening once in initTestCase, and its log and
    // default reply are reset in init.
    FakeHttpServer m_server;
    // The shared access manager is given to every client built by client(). The test that must
    // destroy its manager makes its own.
    QNetworkAccessManager m_network;

    CodexResponsesClient responses(std::chrono::milliseconds timeout = 5s) const
    {
        // The request URL comes from here, not from the API client's base URL, as request()
        // checks. The 5s default appears as 5000ms on the built request.
        return CodexResponsesClient(m_server.url(QStringLiteral("/backend-api/codex/responses")), timeout);
    }

    OpenAIAPIClient client(std::optional<QString> accountId = QStringLiteral("acct-1"))
    {
        // Only the token, the optional account id and the access manager vary between tests.
        // Passing std::nullopt gives a client without an account id.
        return OpenAIAPIClient(
            OpenAIAPIClient::defaultBaseURL(), QStringLiteral("access-token"), accountId, &m_network);
    }

    QString stream(const FakeHttpReply &reply, std::chrono::milliseconds timeout = 5s)
    {
        // Each call consumes one queued reply, so eventStreams, which calls this twice per row,
        // enqueues twice.
        m_server.enqueue(reply);
        OpenAIResponsesRequest body;
        body.model = QStringLiteral("gpt-5-codex");
        return outcome(responses(timeout).streamCodexResponse(client(), body));
    }

private Q_SLOTS:
    // If the server cannot bind, the whole class fails here before any test runs.
    void initTestCase() { QVERIFY(m_server.listen()); }
    void init()
    {
        m_server.clearRequests();
        // Anything not enqueued gets a 404.
        m_server.setDefaultReply(FakeHttpReply::text(404, "not found"));
    }

    void request()
    {
        OpenAIResponsesRequest body;
        body.model = QStringLiteral("gpt-5-codex");
        body.input = {{QStringLiteral("user"), QStringLiteral("earlier")},
            {QStringLiteral("assistant"), QStringLiteral("answer")},
            {QStringLiteral("user"), QStringLiteral("prompt")}};
        // makeRequest only builds the request and does not send it, so its headers and body can be
        // inspected directly.
        const HttpRequest plain = responses().makeRequest(client(), body);
        QCOMPARE(plain.method, QByteArray("POST"));
        QCOMPARE(plain.url, m_server.url(QStringLiteral("/backend-api/codex/responses")));
        QCOMPARE(plain.timeout, 5000ms);
        QList<QByteArray> names;
        for (const auto &header : plain.headers)
            names.append(header.first);
        // The header names must match exactly and in this order, not just as a set.
        QCOMPARE(names,
            (QList<QByteArray> {"Content-Type", "accept", "Authorization", "OpenAI-Beta", "originator",
                "chatgpt-account-id"}));
        QCOMPARE(plain.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(plain.header("accept"), QByteArray("text/event-stream"));
        QCOMPARE(plain.header("Authorization"), QByteArray("Bearer access-token"));
        QCOMPARE(plain.header("OpenAI-Beta"), QByteArray("responses=experimental"));
        QCOMPARE(plain.header("originator"), QByteArray("codex_cli_rs"));
        QCOMPARE(plain.header("chatgpt-account-id"), QByteArray("acct-1"));
        // Comparing parsed objects ignores key order and spacing. stream true and store false are
        // added even though the body sets only model and input, and the unset optional fields are
        // absent.
        QCOMPARE(QJsonDocument::fromJson(plain.body).object(),
            QJsonDocument::fromJson("{\"model\":\"gpt-5-codex\",\"stream\":true,\"store\":false,\"input\":["
                                    "{\"role\":\"user\",\"content\":\"earlier\"},"
                                    "{\"role\":\"assistant\",\"content\":\"answer\"},"
                                    "{\"role\":\"user\",\"content\":\"prompt\"}]}")
                .object());

        body.instructions = QStringLiteral("Be brief.");
        body.temperature = 0.0;
        // webSearch becomes a single tools entry of type web_search.
        body.webSearch = true;
        const QJsonObject full
            = QJsonDocument::fromJson(responses().makeRequest(client(), body).body).object();
        QCOMPARE(full.value(QLatin1String("instructions")).toString(), QStringLiteral("Be brief."));
        // A zero temperature is still written, as a JSON number, rather than left out.
        QVERIFY(full.value(QLatin1String("temperature")).isDouble());
        QCOMPARE(full.value(QLatin1String("tools")).toArray(),
            (QJsonArray {QJsonObject {{QStringLiteral("type"), QStringLiteral("web_search")}}}));
        // max_output_tokens stays out even when every other option is set.
        QVERIFY(!full.contains(QLatin1String("max_output_tokens")));

        // Without an account id the request still goes out, without that header.
        QTest::ignoreMessage(QtCriticalMsg, "No chatgpt-account-id — Codex request may be rejected");
        // ignoreMessage also requires the message: the test fails if makeRequest does not log this
        // critical line.
        const HttpRequest anonymous = responses().makeRequest(client(std::nullopt), body);
        QVERIFY(anonymous.header("chatgpt-account-id").isEmpty());
        // Five headers remain: the six listed above without chatgpt-account-id.
        QCOMPARE(anonymous.headers.size(), 5);

        // A temperature JSON cannot carry ends the call before anything is sent.
        body.temperature = std::numeric_limits<double>::infinity();
        // The encoding failure arrives as a thrown Error through streamCodexResponse. The server
        // log stays empty, so the call failed before any connection was made.
        QCOMPARE(outcome(responses().streamCodexResponse(client(), body)),
            QStringLiteral("error:Could not encode the request: the temperature is not a finite number"));
        QVERIFY(m_server.requests().isEmpty());
    }

    void eventStreams_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("result");

        // Deltas are joined in arrival order until the [DONE] marker, so A, B and C give ABC.
        QTest::newRow("deltas joined")
            << QByteArray(delta("A") + delta("B") + delta("C") + sse("[DONE]")) << "ABC";
        // [DONE] ends the stream at once. Later deltas are ignored, and the call succeeds with
        // empty text.
        QTest::newRow("done first") << QByteArray(sse("[DONE]") + delta("never")) << "";
        // response.completed is a second end marker, and the delta after it is dropped.
        QTest::newRow("completed ends the reply") << QByteArray(
            delta("Hi") + sse("{\"type\":\"response.completed\",\"response\":{}}") + delta("late"))
                                                  << "Hi";
        // Each of these must be skipped: an event line, unrelated types, output_text.done even
        // though it carries text and delta, a delta event with no delta or with a number as its
        // delta, a non-JSON payload, an object without a type, and a comment line. Only the final
        // delta counts.
        QTest::newRow("other events change nothing")
            << QByteArray("event: response.created\n" + sse("{\"type\":\"response.created\"}")
                   + sse("{\"type\":\"response.output_text.done\",\"text\":\"X\",\"delta\":\"Y\"}")
                   + sse("{\"type\":\"response.output_text.delta\"}")
                   + sse("{\"type\":\"response.output_text.delta\",\"delta\":5}") + sse("not json")
                   + sse("{\"delta\":\"no type\"}") + ": comment\n" + delta("ok") + sse("[DONE]"))
            << "ok";
        // CRLF line ends and multi-byte characters, including one beyond the Basic Multilingual
        // Plane. With bytewise chunks, these characters arrive split across reads.
        QTest::newRow("multi-byte text, CRLF lines") << QByteArray(
            QStringLiteral("data: {\"type\":\"response.output_text.delta\",\"delta\":\"日本\"}\r\n\r\n"
                           "data: {\"type\":\"response.output_text.delta\",\"delta\":\"語🙂\"}\r\n\r\n"
                           "data: [DONE]\r\n\r\n")
                .toUtf8()) << QStringLiteral("日本語🙂");
        // An error event fails the whole call even after text has arrived. The partial text is
        // discarded, and the description comes from the top-level message.
        QTest::newRow("error event") << QByteArray(
            delta("partial") + sse("{\"type\":\"error\",\"message\":\"Rate limit reached\"}"))
                                     << "error:Streaming error: Rate limit reached";
        // Here the message is read from a nested error object instead.
        QTest::newRow("error event with nested error")
            << QByteArray(sse("{\"type\":\"error\",\"error\":{\"message\":\"Bad model\"}}"))
            << "error:Streaming error: Bad model";
        // response.failed takes its message from response.error.message, again discarding the
        // partial text.
        QTest::newRow("response failed") << QByteArray(delta("partial")
            + sse("{\"type\":\"response.failed\",\"response\":{\"error\":{\"message\":\"Overloaded\"}}}"))
                                         << "error:Streaming error: Overloaded";
        // With no message anywhere, the event type itself becomes the description.
        QTest::newRow("failure without message")
            << QByteArray(sse("{\"type\":\"response.failed\"}")) << "error:Streaming error: response.failed";
        // A body that ends without [DONE] or response.completed is an error, not a shortened
        // success.
        QTest::newRow("ends without an end marker")
            << QByteArray(delta("A") + delta("B"))
            << "error:Streaming error: The stream ended before the response was complete";
        // An empty body gets the same error.
        QTest::newRow("empty body")
            << QByteArray() << "error:Streaming error: The stream ended before the response was complete";
    }
    void eventStreams()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, result);
        // Every row runs twice, once as a single chunk and once a byte at a time, so the parser
        // must give the same result however the reads split the data.
        QCOMPARE(stream(FakeHttpReply::streamed({body})), result);
        QCOMPARE(stream(FakeHttpReply::streamed(bytewise(body))), result);
    }

    void everySplitPoint()
    {
        // Each split of the body into two reads, pausing between them so the reader sees both.
        const QByteArray body
            = QStringLiteral("event: x\r\ndata: {\"type\":\"response.output_text.delta\",\"delta\":\"é\"}"
                             "\r\n\r\ndata: [DONE]\n\n")
                  .toUtf8();
        // split runs from 1 to size minus 1, so both parts always have at least one byte.
        for (qsizetype split = 1; split < body.size(); ++split) {
            const QString result = stream(FakeHttpReply::streamed({body.left(split), body.mid(split)}, 2));
            // The failure message records the split offset and the result, so a failing split can
            // be reproduced.
            QVERIFY2(result == QStringLiteral("é"), qPrintable(QString::number(split) + u' ' + result));
        }
    }

    void brokenOffStreamIsAnError()
    {
        // The connection is cut after the two deltas, before any end marker. Only the prefix is
        // checked, so the transport's own wording may vary.
        const QString result = stream(FakeHttpReply::streamed({delta("A"), delta("B")}).brokenOff());
        QVERIFY2(result.startsWith(QStringLiteral("error:Streaming error: ")), qPrintable(result));
    }

    void stalledStreamTimesOut()
    {
        // The first delta arrives, but the long pause before [DONE] outlasts the 100ms timeout.
        // The call therefore ends as a timeout and drops the partial text.
        QCOMPARE(stream(FakeHttpReply::streamed({delta("A"), sse("[DONE]")}, 1000), 100ms),
            QStringLiteral("error:Request timed out"));
    }

    // An access manager that goes away takes its replies with it; the stream waiting on one,
    // before its head or in the middle of its body, must end instead of waiting for ever.
    void streamEndsWhenItsAccessManagerGoes_data()
    {
        QTest::addColumn<FakeHttpReply>("reply");
        // silent never sends a head, so the client is still waiting for the response head.
        QTest::newRow("before the head") << FakeHttpReply::silent();
        // The long pause keeps the body open when the manager is deleted after 200ms.
        QTest::newRow("within the body") << FakeHttpReply::streamed({delta("A"), sse("[DONE]")}, 1000);
        // A 500 status with a slow body: the client is still reading that body when the manager
        // goes.
        QTest::newRow("within an error body")
            << withStatus(FakeHttpReply::streamed({QByteArray(10, 'x'), QByteArray(10, 'x')}, 1000), 500);
    }
    void streamEndsWhenItsAccessManagerGoes()
    {
        QFETCH(FakeHttpReply, reply);
        m_server.enqueue(reply);
        // The manager is created on the heap and deleted by the timer below, not by the test.
        auto *network = new QNetworkAccessManager;
        const OpenAIAPIClient owner(OpenAIAPIClient::defaultBaseURL(), QStringLiteral("access-token"),
            QStringLiteral("acct-1"), network);
        // Using network as the timer's context means the callback runs only while it exists. The
        // callback then deletes it mid-request.
        QTimer::singleShot(200, network, [network] { delete network; });
        OpenAIResponsesRequest body;
        body.model = QStringLiteral("gpt-5-codex");
        // The failure is reported as a connection error, not a timeout, because the 5s default has
        // not run out.
        QCOMPARE(outcome(responses().streamCodexResponse(owner, body)),
            QStringLiteral("error:Connection failed: The request was dropped before its reply arrived"));
    }

    // A token with a line end would write a header of its own choosing; nothing is sent.
    void tokenWithLineBreakIsRefused()
    {
        const OpenAIAPIClient broken(OpenAIAPIClient::defaultBaseURL(),
            QStringLiteral("tok\r\nX-Injected: 1"), QStringLiteral("acct-1"), &m_network);
        OpenAIResponsesRequest body;
        body.model = QStringLiteral("gpt-5-codex");
        // The refusal uses the Invalid URL error with a description that names the Authorization
        // header.
        QCOMPARE(outcome(responses().streamCodexResponse(broken, body)),
            QStringLiteral("error:Invalid URL: Invalid header value for Authorization"));
        QVERIFY(m_server.requests().isEmpty());
    }

    void statusErrors_data()
    {
        QTest::addColumn<FakeHttpReply>("reply");
        QTest::addColumn<QString>("result");

        // 401 maps to an unauthorized message whatever the JSON body holds.
        QTest::newRow("401") << FakeHttpReply::json(401, "{}")
                             << "error:OpenAI-compatible: Invalid API key or unauthorized";
        // The Retry-After seconds are carried into the message: a header of 7 gives "Retry after
        // 7s".
        QTest::newRow("429 with Retry-After") << FakeHttpReply::json(429, "{}").withHeader("Retry-After", "7")
                                              << "error:Rate limited. Retry after 7s";
        // A 10000-byte error body is cut to its first 500 characters in the description.
        QTest::newRow("long 500 body is cut")
            << FakeHttpReply::text(500, QByteArray(10000, 'x')) << "error:HTTP 500: " + QString(500, u'x');
        // Two 3000-byte chunks sent with pauses give the same 500-character cut as a body sent all
        // at once.
        QTest::newRow("500 streamed slowly")
            << withStatus(FakeHttpReply::streamed({QByteArray(3000, 'y'), QByteArray(3000, 'y')}, 5), 500)
            << "error:HTTP 500: " + QString(500, u'y');
    }
    void statusErrors()
    {
        QFETCH(FakeHttpReply, reply);
        QFETCH(QString, result);
        QCOMPARE(stream(reply), result);
    }

    // A redirect within the backend's origin is followed to its answer; one to another origin is
    // refused, so the bearer token never leaves for a host it was not meant for.
    void redirects()
    {
        // A second server at its own URL plays the other origin. Its default reply would stream
        // "stolen" if it were ever reached.
        FakeHttpServer elsewhere;
        QVERIFY(elsewhere.listen());
        elsewhere.setDefaultReply(FakeHttpReply::streamed({delta("stolen") + sse("[DONE]")}));

        // A 307 to a path on the same server: the POST is repeated there, and the second queued
        // reply supplies the text.
        m_server.enqueue(FakeHttpReply::text(307, "moved")
                             .withHeader("Location", m_server.url(QStringLiteral("/moved")).toEncoded()));
        m_server.enqueue(FakeHttpReply::streamed({delta("A"), delta("B") + sse("[DONE]")}));
        OpenAIResponsesRequest body;
        body.model = QStringLiteral("gpt-5-codex");
        QCOMPARE(outcome(responses().streamCodexResponse(client(), body)), QStringLiteral("AB"));
        // Two requests are recorded: the original and the one that followed the redirect.
        QCOMPARE(m_server.requests().size(), 2);
        QCOMPARE(m_server.requests().at(1).path, QStringLiteral("/moved"));

        // Only the redirect is queued; the other server would answer with its default stream.
        m_server.enqueue(FakeHttpReply::text(307, "moved")
                             .withHeader("Location", elsewhere.url(QStringLiteral("/steal")).toEncoded()));
        QVERIFY(
            outcome(responses().streamCodexResponse(client(), body)).startsWith(QStringLiteral("error:")));
        // The other server recorded no request, so the redirect was not followed at all.
        QVERIFY(elsewhere.requests().isEmpty());
    }

    void accountTurnThroughTheConnector()
    {
        // A signed-in account whose token is about to expire: the turn refreshes it first, then
        // streams from the account backend with the new token.
        MemorySecretStore secrets;
        // The account manager and the connector share this keychain and its secrets, so the token
        // saved below is the one the turn reads.
        KeychainStore keychain(secrets);
        ScriptedBrowser browser;
        // A manual clock fixes now(), so "30 seconds from now" does not drift while the test runs.
        ManualClock clock;
        ChatGPTAccountConfig config = ChatGPTAccountConfig::standard();
        config.tokenUrl = m_server.url(QStringLiteral("/oauth/token"));
        // Both endpoints point at the fake server, which answers them in the order the replies are
        // enqueued.
        config.responsesUrl = m_server.url(QStringLiteral("/backend-api/codex/responses"));
        ChatGPTOAuthManager account(config, m_network, keychain, browser, clock);

        OAuthTokenData stored;
        stored.accessToken = QStringLiteral("old-access");
        stored.refreshToken = QStringLiteral("refresh");
        // The expiry is only 30 seconds ahead; the first queued reply shows that the turn
        // refreshes before sending.
        stored.expiresAt = clock.now().addSecs(30);
        stored.chatgptAccountId = QStringLiteral("acct-7");
        runTask(keychain.saveOAuthToken(stored, QStringLiteral("chatgpt")));

        // First reply: the refresh, with a new access token but no refresh token and no id_token.
        m_server.enqueue(FakeHttpReply::json(200, "{\"access_token\":\"fresh-access\",\"expires_in\":3600}"));
        // Second reply: the stream, sent one byte per chunk.
        m_server.enqueue(
            FakeHttpReply::streamed(bytewise(delta("Hello") + delta(", world") + sse("[DONE]"))));

        Connector connector;
        connector.command = QStringLiteral("codex");
        connector.connectorType = ConnectorType::api;
        connector.apiConnectorType = APIConnectorType::openai;
        // The connector finds the account's token under this ref, the same one it was saved under.
        connector.apiKeyRef = QStringLiteral("chatgpt");
        connector.authMethod = AuthMethod::chatgptOAuth;
        APIMessageConnector::Dependencies dependencies;
        dependencies.secrets = &secrets;
        dependencies.network = &m_network;
        dependencies.account = &account;

        // The refresh reply has no id_token, so this critical message is expected. The stored
        // acct-7 is still sent, as the checks below show.
        QTest::ignoreMessage(QtCriticalMsg, "No chatgpt_account_id in id_token — Codex API calls may fail");
        auto apiConnector = runTask(APIMessageConnector::create(connector, dependencies));
        const APIMessageResult result = runTask(apiConnector->send(QStringLiteral("Hi"),
            QStringLiteral("Be kind."), {}, QStringLiteral("gpt-5-codex"), MessageConnectorOptions()));
        QCOMPARE(result.content, QStringLiteral("Hello, world"));
        // The stream had no usage event, so the result carries no usage.
        QVERIFY(!result.usage);

        // Exactly two requests were made: the refresh, then the turn.
        QCOMPARE(m_server.requests().size(), 2);
        const RecordedRequest turn = m_server.requests().at(1);
        QCOMPARE(turn.path, QStringLiteral("/backend-api/codex/responses"));
        QCOMPARE(turn.header("Authorization"), QByteArray("Bearer fresh-access"));
        // The turn uses the refreshed token and the account id kept from the stored token.
        QCOMPARE(turn.header("chatgpt-account-id"), QByteArray("acct-7"));
        const QJsonObject body = QJsonDocument::fromJson(turn.body).object();
        QCOMPARE(body.value(QLatin1String("instructions")).toString(), QStringLiteral("Be kind."));
        // The system text becomes instructions, and no output limit is sent.
        QVERIFY(!body.contains(QLatin1String("max_output_tokens")));

        // The saved token now holds the new access token. The refresh token and account id, which
        // the refresh reply lacked, are kept from the old one.
        const auto saved = runTask(keychain.loadOAuthToken(QStringLiteral("chatgpt")));
        QVERIFY(saved);
        QCOMPARE(saved->accessToken, QStringLiteral("fresh-access"));
        QCOMPARE(saved->refreshToken, QStringLiteral("refresh"));
        QCOMPARE(saved->chatgptAccountId, QStringLiteral("acct-7"));
    }
};

QTEST_GUILESS_MAIN(TestCodexResponsesClient)
#include "tst_CodexResponsesClient.moc"

/*
 * Tests the OAuth manager's whole sign-in and token life cycle against a local fake HTTP server, a
 * scripted browser, a manual clock and a memory-backed secret store whose writes can be made to
 * fail. A fresh manager is built for every test in init(), with every endpoint pointed at the fake
 * server and an ephemeral callback port. The tests cover PKCE code generation, the exact authorize
 * URL, id_token and token-reply decoding, the browser round trip and its failure pages, and
 * refresh-on-expiry with shared concurrent refreshes. They also check that no secret reaches the
 * log. The outcome helper turns each task into one comparable string, so most checks read as table
 * rows of expected text.
 */
#include "clients/APIError.h"
#include "clients/ChatGPTOAuthManager.h"
#include "clients/JsonCodingError.h"
#include "clients/KeychainError.h"
#include "clients/KeychainStore.h"
#include "clients/OAuthError.h"
#include "common/Id.h"
#include "platform/KeychainSecretStore.h"
#include "platform/MemorySecretStore.h"
#include "platform/SecretStoreError.h"
#include "support/FakeHttpServer.h"
#include "support/RunTask.h"
#include "support/ScriptedBrowser.h"
#include "support/TestTime.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <QUrlQuery>

using namespace std::chrono_literals;

namespace {

// Key under which every fixture test stores its token set; init deletes it, so each test starts
// with nothing stored.
const QString kRef = QStringLiteral("chatgpt-oauth");
// Claim key under which the id_token payload nests the account id; it is handed to the decoders so
// they know where to look.
const QString kClaim = QStringLiteral("https://api.openai.com/auth");

QByteArray base64Url(const QByteArray &bytes)
{
    // URL-safe alphabet with no '=' padding, as token segments use; for example "{}" becomes "e30"
    // rather than "e30=".
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

QByteArray idToken(const QByteArray &payloadJson)
{
    // The signature segment is plain text because only the payload is decoded; the header is there
    // so the payload sits in the middle segment.
    return base64Url("{\"alg\":\"RS256\"}") + '.' + base64Url(payloadJson) + ".signature";
}

QByteArray idTokenFor(const QString &accountId)
{
    // The account id is nested one level down under kClaim, next to an unrelated top-level email,
    // so a decoder that reads the wrong level finds nothing.
    QJsonObject claim {{QStringLiteral("chatgpt_account_id"), accountId}};
    return idToken(
        QJsonDocument(QJsonObject {{kClaim, claim}, {QStringLiteral("email"), QStringLiteral("a@b.c")}})
            .toJson(QJsonDocument::Compact));
}

QByteArray tokenBody(const QJsonObject &object)
{
    // Compact output keeps the body bytes fixed, so recorded requests and expectations compare
    // exactly.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QJsonObject fullTokenReply()
{
    // Every optional field is present; with expires_in 3600, a stored set built from this reply
    // expires 3600 s after the clock's now.
    return {{QStringLiteral("access_token"), QStringLiteral("new-access")},
        {QStringLiteral("refresh_token"), QStringLiteral("new-refresh")},
        {QStringLiteral("expires_in"), 3600},
        {QStringLiteral("id_token"), QString::fromLatin1(idTokenFor(QStringLiteral("acct-new")))}};
}

// The failure's description, or "ok:" and the value.
template<typename T> QString outcome(QCoro::Task<T> task)
{
    try {
        if constexpr (std::is_void_v<T>) {
            runTask(std::move(task));
            return QStringLiteral("ok");
        } else if constexpr (std::is_same_v<T, OAuthTokens>)
            return QStringLiteral("ok:") + runTask(std::move(task)).accessToken;
        else
            return QStringLiteral("ok:") + runTask(std::move(task)).value_or(QStringLiteral("<none>"));
    } catch (const Error &error) {
        return error.description();
    }
}

// The result is written through the pointer instead of being returned, so twoCallers can create
// both tasks first and read both answers afterwards. Catching Error here keeps one caller's
// failure from cutting the other short.
QCoro::Task<> callInto(ChatGPTOAuthManager *manager, QString ref, QString *out)
{
    try {
        *out = (co_await manager->validAccessToken(ref)).value_or(QString::fromLatin1("<none>"));
    } catch (const Error &error) {
        *out = error.description();
    }
}

// Both callers start before either finishes: tasks run eagerly up to their first suspension.
QStringList twoCallers(ChatGPTOAuthManager *manager, const QString &ref)
{
    QString first;
    QString second;
    auto a = callInto(manager, ref, &first);
    auto b = callInto(manager, ref, &second);
    // a is awaited before b, but b may already have finished by then, since both joined the same
    // in-flight work.
    runTask(std::move(a));
    runTask(std::move(b));
    return {first, second};
}

// A store whose writes can be made to fail while reads still work.
class FlakyStore final : public SecretStore
{
public:
    // Read on each write call; init resets it to false so a failing test cannot leak refusals into
    // the next one.
    bool failWrites = false;
    QCoro::Task<std::optional<QByteArray>> read(QString service, QString account) override
    {
        return m_inner.read(std::move(service), std::move(account));
    }
    QCoro::Task<> write(QString service, QString account, QByteArray data) override
    {
        // The throw happens in write itself rather than inside a returned task; status -1 is what
        // the "Keychain save failed (status: -1)" expectation shows.
        if (failWrites)
            throw SecretStoreError(-1, QString::fromLatin1("write refused"), false);
        return m_inner.write(std::move(service), std::move(account), std::move(data));
    }
    QCoro::Task<> remove(QString service, QString account) override
    {
        return m_inner.remove(std::move(service), std::move(account));
    }
    QCoro::Task<bool> isAvailable() override { return m_inner.isAvailable(); }
    // Not part of SecretStore; lets tests count stored entries directly, for example to prove a
    // bare sign-in stored nothing.
    qsizetype size() const { return m_inner.size(); }

private:
    // Reads, removals and availability all go straight to this store, so data written before
    // failWrites was set is still readable.
    MemorySecretStore m_inner;
};

} // namespace

// Fixture owning every collaborator the manager borrows. Members are built in declaration order
// and destroyed in reverse, so m_secrets exists before m_keychain wraps it, and m_manager,
// declared last, is destroyed before the objects it refers to.
class TestChatGPTOAuthManager : public QObject
{
    Q_OBJECT

private:
    FakeHttpServer m_server;
    QNetworkAccessManager m_network;
    FlakyStore m_secrets;
    // Wraps m_secrets, so everything the keychain saves goes through the flaky store.
    KeychainStore m_keychain {m_secrets};
    ScriptedBrowser m_browser;
    ManualClock m_clock;
    // Replaced by makeManager; each instance keeps references to the network, keychain, browser
    // and clock above.
    std::unique_ptr<ChatGPTOAuthManager> m_manager;

    // Starts from the standard config and points all three URLs at the fake server. Port 0 asks
    // the system for a free port, which is why later checks accept any port in the redirect URI.
    // Failure tests shorten callbackTimeout so timeouts end quickly.
    ChatGPTAccountConfig config(std::chrono::milliseconds callbackTimeout = 5s) const
    {
        ChatGPTAccountConfig config = ChatGPTAccountConfig::standard();
        config.authorizeUrl = m_server.url(QStringLiteral("/oauth/authorize"));
        config.tokenUrl = m_server.url(QStringLiteral("/oauth/token"));
        config.callbackPort = 0;
        config.callbackTimeout = callbackTimeout;
        config.tokenRequestTimeout = 5s;
        config.responsesUrl = m_server.url(QStringLiteral("/backend-api/codex/responses"));
        return config;
    }

    void makeManager(std::chrono::milliseconds callbackTimeout = 5s)
    {
        m_manager = std::make_unique<ChatGPTOAuthManager>(
            config(callbackTimeout), m_network, m_keychain, m_browser, m_clock);
    }

    // Saving and loading both go through KeychainStore, so tests see the same serialized form the
    // manager reads.
    void store(const OAuthTokenData &data) { runTask(m_keychain.saveOAuthToken(data, kRef)); }
    std::optional<OAuthTokenData> stored() { return runTask(m_keychain.loadOAuthToken(kRef)); }

    // Builds a stored set whose expiry lies the given number of seconds after the clock's now;
    // expiringIn(61) leaves 61 s, and a negative value gives an expiry already in the past. The
    // "old-" values set it apart from the "new-" values in fullTokenReply.
    OAuthTokenData expiringIn(qint64 seconds)
    {
        OAuthTokenData data;
        data.accessToken = QStringLiteral("old-access");
        data.refreshToken = QStringLiteral("old-refresh");
        data.expiresAt = m_clock.now().addSecs(seconds);
        data.chatgptAccountId = QStringLiteral("acct-old");
        return data;
    }

    QUrlQuery lastForm() const { return QUrlQuery(QString::fromUtf8(m_server.lastRequest().body)); }

private Q_SLOTS:
    // The server listens once for the whole run; its recorded requests are cleared per test in
    // init.
    void initTestCase() { QVERIFY(m_server.listen()); }

    void init()
    {
        // Requests from earlier tests would break the exact request counts asserted below.
        m_server.clearRequests();
        // Any request with no queued reply gets a 404, so an unexpected call shows up as a failure
        // rather than a hang.
        m_server.setDefaultReply(FakeHttpReply::text(404, "not found"));
        // The last test's browser may still be reading its page; its answer must not land here.
        QTRY_VERIFY(m_browser.idle());
        m_browser = ScriptedBrowser();
        // Removes the fixture's token set, so stored() starts empty and validAccessToken finds
        // nothing unless a test stores one.
        runTask(m_keychain.deleteOAuthToken(kRef));
        m_secrets.failWrites = false;
        // Built last, after the reset, with the default 5 s callback timeout.
        makeManager();
    }

    void pkceCodes()
    {
        // The example pair from the PKCE standard.
        QCOMPARE(PkceCodes::challengeFor(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
            QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));

        const PkceCodes a = PkceCodes::generate();
        const PkceCodes b = PkceCodes::generate();
        // 43 unpadded URL-safe characters is the length that 32 random bytes encode to.
        const QRegularExpression base64Url(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
        QVERIFY(base64Url.match(a.verifier).hasMatch());
        QVERIFY(base64Url.match(a.challenge).hasMatch());
        // The generated challenge must be the one derived from the generated verifier, not an
        // independent value.
        QCOMPARE(a.challenge, PkceCodes::challengeFor(a.verifier));
        // State must be an upper-case version-4 UUID: the third group starts with 4 and the fourth
        // with 8, 9, A or B.
        QVERIFY(QRegularExpression(
            QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$"))
                    .match(a.state)
                    .hasMatch());
        // Two calls must differ in both verifier and state, which rules out fixed values.
        QVERIFY(a.verifier != b.verifier);
        QVERIFY(a.state != b.state);
        QVERIFY(a.verifier != QStringLiteral("AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"));
    }

    void authorizeUrlKeepsTheItemOrder()
    {
        // Uses the standard config rather than the fake server, so the expected string carries the
        // real sign-in address.
        ChatGPTOAuthManager manager(
            ChatGPTAccountConfig::standard(), m_network, m_keychain, m_browser, m_clock);
        PkceCodes codes;
        codes.challenge = QStringLiteral("CHALLENGE");
        codes.state = QStringLiteral("STATE");
        // Compared as one fully encoded string, so the order of query items is fixed; the spaces
        // in scope must come out as %20.
        QCOMPARE(manager.authorizeUrl(codes, QStringLiteral("http://localhost:1455/auth/callback"))
                     .toString(QUrl::FullyEncoded),
            QStringLiteral("https://auth.openai.com/oauth/authorize?client_id=app_EMoamEEZ73f0CkXaXp7hrann"
                           "&redirect_uri=http://localhost:1455/auth/callback&response_type=code"
                           "&scope=openid%20profile%20email%20offline_access&code_challenge=CHALLENGE"
                           "&code_challenge_method=S256&state=STATE&codex_cli_simplified_flow=true"
                           "&id_token_add_organizations=true"));
        // The redirect URI is built from the port alone, on localhost with the /auth/callback
        // path.
        QCOMPARE(ChatGPTAccountConfig::standard().redirectUri(1455),
            QStringLiteral("http://localhost:1455/auth/callback"));
    }

    void accountIdFromIdToken_data()
    {
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<QString>("accountId"); // empty: none

        // Payload lengths that need one and two padding characters once encoded.
        QTest::newRow("padding needed") << idTokenFor(QStringLiteral("acct-1")) << "acct-1";
        QTest::newRow("other padding") << idTokenFor(QStringLiteral("acct-12")) << "acct-12";
        // A token with no signature segment still yields the account id; only the middle segment
        // is read.
        QTest::newRow("two segments") << QByteArray(base64Url("{}") + '.'
            + base64Url("{\"https://api.openai.com/auth\":{\"chatgpt_account_id\":\"x\"}}"))
                                      << "x";
        // With a single segment there is no payload position, so no id comes back.
        QTest::newRow("one segment") << base64Url(
            "{\"https://api.openai.com/auth\":{\"chatgpt_account_id\":\"x\"}}")
                                     << "";
        QTest::newRow("payload not an object") << idToken("[1,2]") << "";
        // "!!!" is not base64 at all, so decoding fails quietly and gives no id.
        QTest::newRow("payload not base64") << QByteArray("a.!!!.c") << "";
        QTest::newRow("claim not an object") << idToken("{\"https://api.openai.com/auth\":\"x\"}") << "";
        QTest::newRow("account id not text")
            << idToken("{\"https://api.openai.com/auth\":{\"chatgpt_account_id\":5}}") << "";
        // The id at top level is ignored; it is only found nested under kClaim.
        QTest::newRow("claim missing") << idToken("{\"chatgpt_account_id\":\"x\"}") << "";
    }
    void accountIdFromIdToken()
    {
        QFETCH(QByteArray, token);
        QFETCH(QString, accountId);
        // value_or(QString()) maps "no id" to empty text, which is how the rows spell it.
        QCOMPARE(OAuthTokens::accountIdFromIdToken(QString::fromLatin1(token), kClaim).value_or(QString()),
            accountId);
    }

    void tokenResponseDecoding_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("result"); // access|refresh|expiresIn|account, or the decoding failure

        QTest::newRow("full") << tokenBody(fullTokenReply()) << "new-access|new-refresh|3600|acct-new";
        // Unknown keys such as scope are ignored, and a missing optional field leaves its column
        // empty.
        QTest::newRow("access only") << QByteArray("{\"access_token\":\"a\",\"scope\":\"x\"}") << "a|||";
        // An explicit JSON null is read the same as an absent key.
        QTest::newRow("nulls are absent") << QByteArray(
            "{\"access_token\":\"a\",\"refresh_token\":null,\"expires_in\":null,\"id_token\":null}")
                                          << "a|||";
        QTest::newRow("missing access token") << QByteArray("{\"refresh_token\":\"r\"}")
                                              << "Could not read the reply: \"access_token\" is missing";
        // A numeric string is rejected: expires_in must be a JSON number.
        QTest::newRow("expires_in as text") << QByteArray("{\"access_token\":\"a\",\"expires_in\":\"3600\"}")
                                            << "Could not read the reply: \"expires_in\" is not an integer";
        // A fractional number is rejected too, not rounded.
        QTest::newRow("expires_in with fraction")
            << QByteArray("{\"access_token\":\"a\",\"expires_in\":1.5}")
            << "Could not read the reply: \"expires_in\" is not an integer";
        // The wrong-typed value is a token: the failure names the key, never the value.
        QTest::newRow("refresh token as object")
            << QByteArray("{\"access_token\":\"secret-access\",\"refresh_token\":{\"v\":\"secret-refresh\"}}")
            << "Could not read the reply: \"refresh_token\" is not a string";
        // A top-level array fails before any key is looked at.
        QTest::newRow("array") << QByteArray("[]")
                               << "Could not read the reply: the body is not a JSON object";
    }
    void tokenResponseDecoding()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, result);
        QString actual;
        // Only decoding failures are turned into text; any other exception type escapes and fails
        // the row.
        try {
            const OAuthTokens tokens = OAuthTokens::fromTokenResponse(body, kClaim);
            actual = tokens.accessToken + u'|' + tokens.refreshToken.value_or(QString()) + u'|'
                + (tokens.expiresIn ? QString::number(*tokens.expiresIn) : QString()) + u'|'
                + tokens.chatgptAccountId.value_or(QString());
        } catch (const JsonCodingError &error) {
            actual = error.description();
        }
        QCOMPARE(actual, result);
    }

    void signInThroughTheBrowser()
    {
        // The ampersand, equals and plus must survive the callback query and come out
        // percent-encoded in the exchange form, as fields[2] checks.
        m_browser.code = QStringLiteral("code&with=odd+chars");
        // These requests reach the callback listener before the real callback; each should get a
        // 404 without ending the flow, including one on the callback path that carries no
        // parameters.
        m_browser.strayRequests = {"GET /favicon.ico HTTP/1.1\r\nHost: localhost\r\n\r\n",
            "GET /auth/callback HTTP/1.1\r\nHost: localhost\r\n\r\n"};
        // One reply is queued, for the code exchange; any other request would meet the default
        // 404.
        m_server.enqueue(FakeHttpReply::json(200, tokenBody(fullTokenReply())));

        const OAuthTokens tokens = runTask(m_manager->startOAuthFlow());
        QCOMPARE(tokens.accessToken, QStringLiteral("new-access"));
        QCOMPARE(tokens.refreshToken, QStringLiteral("new-refresh"));
        QCOMPARE(tokens.expiresIn, 3600);
        QCOMPARE(tokens.chatgptAccountId, QStringLiteral("acct-new"));

        // The browser saw two refusals, then the page that sends it back to the app.
        QTRY_COMPARE(m_browser.responses.size(), 3);
        QVERIFY(m_browser.responses[0].startsWith("HTTP/1.1 404"));
        QVERIFY(m_browser.responses[1].startsWith("HTTP/1.1 404"));
        QVERIFY(m_browser.responses[2].startsWith("HTTP/1.1 200 OK"));
        QVERIFY(m_browser.responses[2].contains("colloquin://oauth-complete"));

        // The sign-in page carried a fresh challenge; the exchange proves it with the verifier.
        QCOMPARE(m_browser.opened.size(), 1);
        const QString redirectUri = m_browser.lastQueryItem(QStringLiteral("redirect_uri"));
        QVERIFY(QRegularExpression(QStringLiteral("^http://localhost:\\d+/auth/callback$"))
                    .match(redirectUri)
                    .hasMatch());
        QCOMPARE(m_browser.lastQueryItem(QStringLiteral("code_challenge_method")), QStringLiteral("S256"));

        // The exchange is the only request sent to the server; the sign-in page is opened in the
        // browser, not fetched.
        QCOMPARE(m_server.requests().size(), 1);
        const RecordedRequest exchange = m_server.lastRequest();
        QCOMPARE(exchange.method, QByteArray("POST"));
        QCOMPARE(exchange.path, QStringLiteral("/oauth/token"));
        QCOMPARE(exchange.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        // The form fields are checked in a fixed order: grant type, client id, code, redirect URI,
        // verifier.
        const QList<QByteArray> fields = exchange.body.split('&');
        QCOMPARE(fields.size(), 5);
        QCOMPARE(fields[0], QByteArray("grant_type=authorization_code"));
        QCOMPARE(fields[1], QByteArray("client_id=app_EMoamEEZ73f0CkXaXp7hrann"));
        QCOMPARE(fields[2], QByteArray("code=code%26with%3Dodd%2Bchars"));
        // The redirect URI in the exchange must be the same one the browser was sent,
        // percent-encoded.
        QCOMPARE(fields[3], "redirect_uri=" + QUrl::toPercentEncoding(redirectUri));
        QVERIFY(fields[4].startsWith("code_verifier="));
        // Skips the 14 characters of "code_verifier=".
        const QString verifier = QString::fromLatin1(fields[4].mid(14));
        // The verifier sent in the exchange must hash to the challenge the browser saw, which ties
        // the two halves of the flow together.
        QCOMPARE(
            PkceCodes::challengeFor(verifier), m_browser.lastQueryItem(QStringLiteral("code_challenge")));

        // The sign-in itself stores nothing.
        QCOMPARE(m_secrets.size(), 0);
    }

    void signInStoresTheTokenSetInTheSecretService()
    {
        // Goes through the platform secret store rather than the in-memory fixture store, so
        // persistence through the real backend is covered.
        KeychainSecretStore secretService;
        KeychainStore keychain(secretService);
        // A fresh id per run keeps this entry apart from any earlier run, and it is deleted before
        // and after.
        const QString ref = QStringLiteral("account-sign-in-") + newId();
        runTask(keychain.deleteOAuthToken(ref));
        ChatGPTOAuthManager manager(config(), m_network, keychain, m_browser, m_clock);
        m_server.enqueue(FakeHttpReply::json(200, tokenBody(fullTokenReply())));

        runTask(manager.signIn(ref));

        OAuthTokenData expected;
        expected.accessToken = QStringLiteral("new-access");
        expected.refreshToken = QStringLiteral("new-refresh");
        // Expected expiry is the reply's 3600 s counted from the manual clock's now.
        expected.expiresAt = m_clock.now().addSecs(3600);
        expected.chatgptAccountId = QStringLiteral("acct-new");
        QCOMPARE(runTask(keychain.loadOAuthToken(ref)), expected);
        // A set just stored by sign-in is fresh, so validAccessToken hands back the stored token
        // without a refresh.
        QCOMPARE(runTask(manager.validAccessToken(ref)), QStringLiteral("new-access"));
        QCOMPARE(m_server.requests().size(), 1); // fresh, so no refresh
        runTask(keychain.deleteOAuthToken(ref));
    }

    void failedSignIns_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QByteArray>("pageStart");

        QTest::newRow("state mismatch") << int(ScriptedBrowser::Answer::WrongState) << "OAuth state mismatch"
                                        << QByteArray("HTTP/1.1 400");
        QTest::newRow("user denied") << int(ScriptedBrowser::Answer::Deny)
                                     << "Authorization failed: User denied" << QByteArray("HTTP/1.1 400");
        QTest::newRow("no answer") << int(ScriptedBrowser::Answer::Nothing) << "OAuth flow timed out (120s)"
                                   << QByteArray();
    }
    void failedSignIns()
    {
        QFETCH(int, answer);
        QFETCH(QString, error);
        QFETCH(QByteArray, pageStart);

        // A 100 ms callback timeout makes the no-answer row end quickly.
        makeManager(100ms);
        m_browser.answer = ScriptedBrowser::Answer(answer);
        QCOMPARE(outcome(m_manager->startOAuthFlow()), error);
        // Every row fails before a code exists, so no exchange request is ever made.
        QVERIFY(m_server.requests().isEmpty()); // no code, no exchange
        // Only rows where the browser got an answer have a page to inspect.
        if (!pageStart.isEmpty()) {
            QTRY_COMPARE(m_browser.responses.size(), 1);
            QVERIFY(m_browser.responses[0].startsWith(pageStart));
            // The page shows the error text, HTML-escaped.
            QVERIFY(m_browser.responses[0].contains(error.toHtmlEscaped().toUtf8()));
            // A failure page carries no link back into the app.
            QVERIFY(!m_browser.responses[0].contains("colloquin://"));
        }
    }

    // A callback with a good code is not yet a sign-in: the browser's page waits for the tokens
    // (and, for a connector, for them to be stored) and reports a failure there as a failure.
    void failuresAfterTheCallbackReachTheBrowser_data()
    {
        QTest::addColumn<FakeHttpReply>("reply");
        QTest::addColumn<bool>("storeFails");
        QTest::addColumn<QString>("error");

        QTest::newRow("exchange refused") << FakeHttpReply::text(400, "invalid_grant") << false
                                          << "Token exchange failed (400): invalid_grant";
        QTest::newRow("reply not a token set")
            << FakeHttpReply::json(200, "{\"token_type\":\"Bearer\"}") << false
            << "Could not read the reply: \"access_token\" is missing";
        QTest::newRow("token set cannot be stored") << FakeHttpReply::json(200, tokenBody(fullTokenReply()))
                                                    << true << "Keychain save failed (status: -1)";
    }
    void failuresAfterTheCallbackReachTheBrowser()
    {
        QFETCH(FakeHttpReply, reply);
        QFETCH(bool, storeFails);
        QFETCH(QString, error);

        // Holding the reply back keeps the browser's page waiting while the exchange is still in
        // flight.
        m_server.enqueue(reply.delayed(30));
        // Only the storage row refuses writes; in that row the exchange itself succeeds.
        m_secrets.failWrites = storeFails;
        // signIn, unlike startOAuthFlow, also stores the set, which is why a storage failure can
        // occur here.
        QCOMPARE(outcome(m_manager->signIn(kRef)), error);
        QCOMPARE(m_server.requests().size(), 1);
        QTRY_COMPARE(m_browser.responses.size(), 1);
        const QByteArray page = m_browser.responses[0];
        QVERIFY2(page.startsWith("HTTP/1.1 400 Bad Request\r\n"), page.constData());
        QVERIFY(page.contains(error.toHtmlEscaped().toUtf8()));
        QVERIFY(!page.contains("colloquin://"));
        // No row leaves a token set behind.
        QVERIFY(!stored());
    }

    void browserThatCannotOpenStillTimesOut()
    {
        makeManager(50ms);
        // Even when the browser reports it could not open, the flow waits for the callback and
        // ends by timeout instead of failing at once.
        m_browser.opens = false;
        QCOMPARE(outcome(m_manager->startOAuthFlow()), QStringLiteral("OAuth flow timed out (120s)"));
    }

    void unusableSignInAddressFailsBeforeTheBrowserOpens()
    {
        // A relative path and a scheme with no host are both rejected before anything is opened.
        for (const QString &address : {QStringLiteral("/oauth/authorize"), QStringLiteral("https://")}) {
            ChatGPTAccountConfig broken = config();
            broken.authorizeUrl = QUrl(address);
            ChatGPTOAuthManager manager(broken, m_network, m_keychain, m_browser, m_clock);
            QCOMPARE(outcome(manager.startOAuthFlow()), QStringLiteral("Invalid OAuth URL"));
        }
        // Checked once after the loop, and it covers both addresses.
        QVERIFY(m_browser.opened.isEmpty());
    }

    void takenCallbackPortFailsBeforeTheBrowserOpens()
    {
        // Holding a port with another listener makes the manager's own listen on that port fail.
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress(QHostAddress::LocalHost), 0));
        ChatGPTAccountConfig taken = config();
        taken.callbackPort = other.serverPort();
        ChatGPTOAuthManager manager(taken, m_network, m_keychain, m_browser, m_clock);
        // Only the prefix is compared, since the rest of the message comes from the system.
        QVERIFY(outcome(manager.startOAuthFlow()).startsWith(QStringLiteral("Listener failed: ")));
        QVERIFY(m_browser.opened.isEmpty());
    }

    void exchangeFailures_data()
    {
        QTest::addColumn<FakeHttpReply>("reply");
        QTest::addColumn<QString>("error");

        QTest::newRow("400 with text")
            << FakeHttpReply::text(400, "invalid_grant") << "Token exchange failed (400): invalid_grant";
        // A body that is not valid UTF-8 is replaced by "Unknown error" instead of being shown.
        QTest::newRow("500 body not UTF-8")
            << FakeHttpReply::text(500, "\xff\xfe") << "Token exchange failed (500): Unknown error";
        // A multi-byte character cut off at the end counts as invalid UTF-8 too.
        QTest::newRow("500 body cut inside a character")
            << FakeHttpReply::text(500, "bad \xe3\x81") << "Token exchange failed (500): Unknown error";
        QTest::newRow("200 without access token") << FakeHttpReply::json(200, "{\"token_type\":\"Bearer\"}")
                                                  << "Could not read the reply: \"access_token\" is missing";
        // Non-JSON bodies report the JSON parser's own message after the common prefix.
        QTest::newRow("200 not JSON")
            << FakeHttpReply::text(200, "<html>") << "Could not read the reply: illegal value";
    }
    void exchangeFailures()
    {
        QFETCH(FakeHttpReply, reply);
        QFETCH(QString, error);
        m_server.enqueue(reply);
        // Calls exchangeCode directly with placeholder arguments, so only the reply handling is
        // exercised.
        QCOMPARE(
            outcome(m_manager->exchangeCode(QStringLiteral("c"), QStringLiteral("v"), QStringLiteral("r"))),
            error);
    }

    void unreachableTokenEndpointIsATransportFailure()
    {
        ChatGPTAccountConfig closed = config();
        // Binding port 0 and then closing yields a port number that is very likely to have no
        // listener, so the request is refused at connect time.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress(QHostAddress::LocalHost), 0));
        closed.tokenUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/oauth/token").arg(probe.serverPort()));
        probe.close();
        ChatGPTOAuthManager manager(closed, m_network, m_keychain, m_browser, m_clock);
        try {
            runTask(manager.refreshTokens(QStringLiteral("r")));
            // Reached only if no exception was thrown.
            QFAIL("refresh succeeded");
        } catch (const APIError &error) {
            QCOMPARE(error.kind(), APIError::Kind::ConnectionFailed);
        }
    }

    void validAccessToken_data()
    {
        QTest::addColumn<int>("expiresIn"); // seconds; -1: no expiry stored
        QTest::addColumn<bool>("hasRefreshToken");
        QTest::addColumn<QByteArray>("reply"); // empty: no request expected
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("saved"); // access|refresh|expiresAt offset|account

        const QByteArray full = tokenBody(fullTokenReply());
        // 61 s left counts as fresh and 60 s does not, so a refresh happens once 60 s or less
        // remain.
        QTest::newRow("fresh for 61 s") << 61 << true << QByteArray() << "ok:old-access"
                                        << "old-access|old-refresh|61|acct-old";
        QTest::newRow("expires in 60 s") << 60 << true << full << "ok:new-access"
                                         << "new-access|new-refresh|3600|acct-new";
        QTest::newRow("already expired") << -30 << true << full << "ok:new-access"
                                         << "new-access|new-refresh|3600|acct-new";
        QTest::newRow("no expiry stored") << -1 << true << full << "ok:new-access"
                                          << "new-access|new-refresh|3600|acct-new";
        // A reply with only an access token keeps the old refresh token and account id, and leaves
        // the expiry unknown.
        QTest::newRow("reply keeps nothing optional")
            << 0 << true << QByteArray("{\"access_token\":\"bare\"}") << "ok:bare"
            << "bare|old-refresh||acct-old";
        // An expiring set with no refresh token fails without any request and is left stored as it
        // was.
        QTest::newRow("no refresh token") << 0 << false << QByteArray() << "No refresh token available"
                                          << "old-access||0|acct-old";
    }
    void validAccessToken()
    {
        QFETCH(int, expiresIn);
        QFETCH(bool, hasRefreshToken);
        QFETCH(QByteArray, reply);
        QFETCH(QString, result);
        QFETCH(QString, saved);

        OAuthTokenData data = expiringIn(expiresIn);
        // -1 is the table's marker for a stored set with no expiry.
        if (expiresIn == -1)
            data.expiresAt.reset();
        if (!hasRefreshToken)
            data.refreshToken.reset();
        store(data);
        if (!reply.isEmpty())
            m_server.enqueue(FakeHttpReply::json(200, reply));

        QCOMPARE(outcome(m_manager->validAccessToken(kRef)), result);
        QCOMPARE(m_server.requests().size(), reply.isEmpty() ? 0 : 1);
        if (!reply.isEmpty()) {
            // The refresh form is compared byte for byte, so its field order is fixed.
            QCOMPARE(m_server.lastRequest().body,
                QByteArray("grant_type=refresh_token&client_id=app_EMoamEEZ73f0CkXaXp7hrann&refresh_token="
                           "old-refresh"));
        }

        const auto now = stored();
        QVERIFY(now);
        // The expiry is shown as seconds from the clock's now, or left empty if none is stored.
        const QString expiry
            = now->expiresAt ? QString::number(m_clock.now().secsTo(*now->expiresAt)) : QString();
        QCOMPARE(now->accessToken + u'|' + now->refreshToken.value_or(QString()) + u'|' + expiry + u'|'
                + now->chatgptAccountId.value_or(QString()),
            saved);
    }

    // A stored expiry far out of range is no known expiry: the token is refreshed first, and
    // the number is not written back.
    void outOfRangeExpiryIsRefreshed()
    {
        // Writes raw JSON under the same service and account KeychainStore uses, so the stored
        // expiry can be a number that no date can hold.
        runTask(m_secrets.write(KeychainStore::oauthService(kRef), kRef,
            R"({"accessToken":"old-access","refreshToken":"old-refresh","expiresAt":1e100})"));
        m_server.enqueue(FakeHttpReply::json(200, "{\"access_token\":\"bare\"}"));
        QCOMPARE(outcome(m_manager->validAccessToken(kRef)), QStringLiteral("ok:bare"));
        QCOMPARE(m_server.requests().size(), 1);
        // The rewritten entry has neither expiresAt nor an account id, since neither the old entry
        // nor the reply had one.
        QCOMPARE(runTask(m_secrets.read(KeychainStore::oauthService(kRef), kRef)),
            std::optional<QByteArray>(R"({"accessToken":"bare","refreshToken":"old-refresh"})"));
    }

    void nothingStoredMeansNoToken()
    {
        // With nothing stored the result is an empty optional, not an error, and no request is
        // made.
        QCOMPARE(outcome(m_manager->validAccessToken(kRef)), QStringLiteral("ok:<none>"));
        QVERIFY(m_server.requests().isEmpty());
    }

    void failedRefreshKeepsTheStoredSet()
    {
        const OAuthTokenData data = expiringIn(0);
        store(data);
        m_server.enqueue(FakeHttpReply::json(401, "{\"error\":\"invalid_grant\"}"));
        QCOMPARE(outcome(m_manager->validAccessToken(kRef)), QStringLiteral("Token refresh failed"));
        // A refused refresh leaves the stored set exactly equal to what was stored before.
        QCOMPARE(stored(), data);
    }

    void failedSaveReturnsNoToken()
    {
        store(expiringIn(0));
        m_server.enqueue(FakeHttpReply::json(200, tokenBody(fullTokenReply())));
        m_secrets.failWrites = true;
        // The refresh itself succeeds; the only failure is the save, which must reach the caller
        // as a KeychainError rather than a token.
        try {
            runTask(m_manager->validAccessToken(kRef));
            QFAIL("a token came back although it could not be saved");
        } catch (const KeychainError &) {
        } catch (const OAuthError &error) {
            QFAIL(qPrintable(error.description()));
        }
    }

    void concurrentCallersShareOneRefresh()
    {
        store(expiringIn(0));
        // The delay keeps the refresh in flight while the second caller arrives.
        m_server.enqueue(FakeHttpReply::json(200, tokenBody(fullTokenReply())).delayed(50));
        QCOMPARE(twoCallers(m_manager.get(), kRef),
            (QStringList {QStringLiteral("new-access"), QStringLiteral("new-access")}));
        // Both callers got the new token from a single refresh request.
        QCOMPARE(m_server.requests().size(), 1);

        // A failed refresh is shared too, and leaves the way open for the next attempt.
        store(expiringIn(0));
        // Clearing the requests makes the count below cover only the second round.
        m_server.clearRequests();
        m_server.enqueue(FakeHttpReply::json(400, "{}").delayed(50));
        QCOMPARE(twoCallers(m_manager.get(), kRef),
            (QStringList {QStringLiteral("Token refresh failed"), QStringLiteral("Token refresh failed")}));
        QCOMPARE(m_server.requests().size(), 1);
        // After a shared failure, the next call sends a new request instead of reusing the failed
        // one.
        m_server.enqueue(FakeHttpReply::json(200, tokenBody(fullTokenReply())));
        QCOMPARE(outcome(m_manager->validAccessToken(kRef)), QStringLiteral("ok:new-access"));
    }

    // Sign-in, refresh, a refused refresh and account turns, with every log category on: the
    // missing account id is reported, but no code, token or verifier reaches any line, not even
    // when a server echoes one back.
    void tokensNeverReachTheLog()
    {
        // Static because the handler below must be a captureless lambda to convert to a
        // QtMessageHandler function pointer.
        static QStringList captured;
        captured.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("colloquin.*=true"));
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &text) { captured.append(text); });

        m_browser.code = QStringLiteral("secret-code");
        // This reply has no id_token, so the account-id warning is expected, and expires_in 0
        // makes the next validAccessToken refresh.
        m_server.enqueue(FakeHttpReply::json(200,
            "{\"access_token\":\"secret-access-1\",\"refresh_token\":\"secret-refresh-1\",\"expires_in\":"
            "0}"));
        runTask(m_manager->signIn(kRef));
        // The refused refresh echoes the refresh token back in its body.
        m_server.enqueue(
            FakeHttpReply::json(400, "{\"error\":\"invalid_grant\",\"token\":\"secret-refresh-1\"}"));
        const QString refused = outcome(m_manager->validAccessToken(kRef));
        // This id_token has no readable payload, so it gives a second missing-account-id warning.
        m_server.enqueue(FakeHttpReply::json(200,
            "{\"access_token\":\"secret-access-2\",\"id_token\":\"secret-id.token\",\"expires_in\":3600}"));
        const QString refreshed = outcome(m_manager->validAccessToken(kRef));

        const OpenAIAPIClient client(
            OpenAIAPIClient::defaultBaseURL(), QStringLiteral("secret-access-2"), std::nullopt, &m_network);
        // The server echoes the bearer token in its error body; neither the error text nor the log
        // may repeat it.
        m_server.enqueue(FakeHttpReply::json(500, "{\"echo\":\"Bearer secret-access-2\"}"));
        QString turn;
        try {
            runTask(m_manager->streamCodexResponse(
                client, QStringLiteral("gpt-5"), {}, std::nullopt, std::nullopt, false));
        } catch (const Error &error) {
            turn = error.description();
        }

        // Restored before any check, since a failed check returns early and would otherwise leave
        // the capturing handler and filter rules in place.
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        QCOMPARE(refused, QStringLiteral("Token refresh failed"));
        QCOMPARE(refreshed, QStringLiteral("ok:secret-access-2"));
        QVERIFY(turn.startsWith(QStringLiteral("HTTP 500: ")));
        QVERIFY(!turn.contains(QStringLiteral("secret")));
        // Once for the sign-in reply and once for the second refresh reply; neither gives a
        // readable account id.
        QCOMPARE(
            captured.count(QStringLiteral("No chatgpt_account_id in id_token — Codex API calls may fail")),
            2);
        QCOMPARE(captured.count(QStringLiteral("No chatgpt-account-id — Codex request may be rejected")), 1);
        // Every captured line, from every category, is checked for the marker that all the secret
        // values share.
        for (const QString &line : std::as_const(captured))
            QVERIFY2(!line.contains(QStringLiteral("secret")), qPrintable(line));
    }

    void storedFormCountsTheExpiryFromNow()
    {
        OAuthTokens tokens;
        tokens.accessToken = QStringLiteral("a");
        tokens.expiresIn = 100;
        // The relative expires_in becomes an absolute time counted from the clock's now: 100 s
        // gives now + 100 s.
        QCOMPARE(m_manager->storedForm(tokens).expiresAt, m_clock.now().addSecs(100));
        tokens.expiresIn.reset();
        // No expires_in gives no stored expiry, rather than an expiry of now.
        QVERIFY(!m_manager->storedForm(tokens).expiresAt);
    }
};

// Runs without a GUI; the tests need only a core event loop for networking and timers.
QTEST_GUILESS_MAIN(TestChatGPTOAuthManager)
#include "tst_ChatGPTOAuthManager.moc"

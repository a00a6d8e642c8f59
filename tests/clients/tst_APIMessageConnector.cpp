/*
 * Exercises APIMessageConnector end to end against a local fake HTTP server, an in-memory secret
 * store and a scripted account backend. It checks the exact request built for each API type, how
 * replies and usage are parsed, which errors are thrown, how model lists are filtered or replaced
 * by defaults, how stored keys and tokens are read, and that keys stay out of the log. Each test
 * builds a Connector record with apiConnector and turns it into a connector through make, which
 * wires the shared server, network manager, secrets and, optionally, the fake account into
 * Dependencies. The test then drives send or fetchModels synchronously through runTask. The server
 * answers requests from its reply queue in order, so each enqueue must come before the call it
 * answers. initTestCase stores three keys once; init clears recorded requests and resets the fake
 * account before each test, while stored secrets persist for the whole run.
 */
#include "clients/APIError.h"
#include "clients/APIMessageConnector.h"
#include "clients/ChatGPTAccountBackend.h"
#include "clients/KeychainStore.h"
#include "platform/MemorySecretStore.h"
#include "support/FakeHttpServer.h"
#include "support/GoldenRequest.h"
#include "support/RunTask.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QTest>

#include <memory>

namespace {

// The user turn every send uses; the account path test expects it as the last input message.
const QString kPrompt = QStringLiteral("What is 2+2?");
// A system, user and assistant turn. The account path test expects the system entry to go out with
// role user, so history roles are mapped, not copied as they are.
const QList<APIChatMessage> kHistory {{APIChatRole::system, QStringLiteral("Stay in character.")},
    {APIChatRole::user, QStringLiteral("Hi")}, {APIChatRole::assistant, QStringLiteral("Hello!")}};

// Builds an API-type Connector record from the fields the tests vary. Each optional that is not
// passed stays unset, and the optional type lets a test build a record with no API type at all.
Connector apiConnector(std::optional<APIConnectorType> type, const QString &command,
    std::optional<QString> keyRef, std::optional<QString> baseURL = std::nullopt,
    std::optional<AuthMethod> auth = std::nullopt)
{
    Connector connector;
    connector.command = command;
    connector.connectorType = ConnectorType::api;
    connector.apiConnectorType = type;
    connector.apiKeyRef = std::move(keyRef);
    connector.apiBaseURL = std::move(baseURL);
    connector.authMethod = auth;
    return connector;
}

// Stands in for the account sign-in: hands out a scripted token and records the stream call.
class FakeAccountBackend final : public ChatGPTAccountBackend
{
public:
    // What validAccessToken returns. When it is left unset, the connector uses the token it read
    // at creation (see the fallback at the end of accountPathGoesThroughTheSignIn).
    std::optional<QString> token;
    // When set, handing out the token first stores this token set, as a refresh does.
    std::optional<OAuthTokenData> refreshed;
    // Store that the refresh writes into; it must be set whenever refreshed is, since
    // validAccessToken dereferences it then.
    SecretStore *secrets = nullptr;
    // Each key reference validAccessToken was asked for, in call order.
    QStringList askedFor;
    // Client given to the last stream call. It stays empty until a stream happens, so tests that
    // dereference it rely on send taking the account path.
    std::optional<OpenAIAPIClient> streamedOn;
    QList<OpenAIResponsesInputMessage> input;
    std::optional<QString> instructions;
    bool webSearch = false;

    // Records the reference and, when refreshed is set, first saves that token set under the same
    // reference. A connector therefore sees the refreshed account id only if it reads the store
    // after this call.
    QCoro::Task<std::optional<QString>> validAccessToken(QString keyRef) override
    {
        askedFor.append(keyRef);
        if (refreshed) {
            KeychainStore store(*secrets);
            co_await store.saveOAuthToken(*refreshed, keyRef);
        }
        co_return token;
    }
    // Captures what the connector passes and answers with the fixed text "streamed" and no usage;
    // the unnamed string and double parameters are ignored.
    QCoro::Task<OpenAIChatResponse> streamCodexResponse(OpenAIAPIClient client, QString,
        QList<OpenAIResponsesInputMessage> in, std::optional<QString> instr, std::optional<double>,
        bool search) override
    {
        streamedOn = client;
        input = in;
        instructions = instr;
        webSearch = search;
        co_return OpenAIChatResponse::withText(QStringLiteral("streamed"));
    }
};

// Returns the description of any Error the call throws, or "(no error)" when it returns normally;
// exceptions of other types propagate and fail the test.
QString errorText(const std::function<void()> &call)
{
    try {
        call();
    } catch (const Error &error) {
        return error.description();
    }
    return QStringLiteral("(no error)");
}

} // namespace

// The members live for the whole run, so the server listens once and every test shares the same
// secrets and network manager.
class TestAPIMessageConnector : public QObject
{
    Q_OBJECT

private:
    FakeHttpServer m_server;
    QNetworkAccessManager m_network;
    // Holds the keys stored in initTestCase and every key or token later tests store. Each test
    // uses its own references, except pasted-ref, which each data row stores again before use.
    MemorySecretStore m_secrets;
    // Reassigned in init so scripted tokens and recorded calls never carry over between tests;
    // only connectors built with withAccount see it.
    FakeAccountBackend m_account;

    // Points all three vendor endpoints at the fake server, so every request lands there. The
    // account is null unless asked for, which lets tests check an account-configured connector
    // without a sign-in.
    APIMessageConnector::Dependencies dependencies(bool withAccount = false)
    {
        APIMessageConnector::Dependencies deps;
        deps.secrets = &m_secrets;
        deps.network = &m_network;
        deps.account = withAccount ? &m_account : nullptr;
        deps.endpoints.openAI = m_server.url(QStringLiteral("/v1"));
        deps.endpoints.anthropic = m_server.url(QStringLiteral("/v1"));
        deps.endpoints.googleAI = m_server.urlText(QStringLiteral("/v1beta"));
        return deps;
    }
    // Awaits creation synchronously. Creation reads the secret store, as the fallback and
    // implied-account tests show, so keys and tokens must be stored before make is called.
    std::unique_ptr<APIMessageConnector> make(Connector connector, bool withAccount = false)
    {
        return runTask(APIMessageConnector::create(std::move(connector), dependencies(withAccount)));
    }
    void storeKey(const QString &ref, const QString &key)
    {
        KeychainStore store(m_secrets);
        runTask(store.saveAPIKey(key, ref));
    }
    // Saves a token set holding only the access token and account id; the two middle fields stay
    // unset.
    void storeToken(const QString &ref, const QString &access, std::optional<QString> accountId)
    {
        KeychainStore store(m_secrets);
        runTask(store.saveOAuthToken(
            OAuthTokenData {access, std::nullopt, std::nullopt, std::move(accountId)}, ref));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The server must be listening before any URL is taken from it in dependencies().
        QVERIFY(m_server.listen());
        storeKey(QStringLiteral("openai-ref"), QStringLiteral("sk-test"));
        storeKey(QStringLiteral("anthropic-ref"), QStringLiteral("sk-ant"));
        storeKey(QStringLiteral("google-ref"), QStringLiteral("g-key"));
    }
    void init()
    {
        // Only recorded requests are cleared here, so tests can count requests from zero while
        // keys stored in initTestCase remain.
        m_server.clearRequests();
        m_account = FakeAccountBackend();
    }

    // The whole turn: request exactly as the vendor expects it, reply text and usage back.
    void sendsTheExactRequest_data()
    {
        // The type travels as its int value. systemPrompt and temperature are QVariants so an
        // invalid variant means "not given", kept apart from an empty string or 0.0.
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("keyRef");
        QTest::addColumn<bool>("compatibleServer");
        QTest::addColumn<QVariant>("systemPrompt");
        QTest::addColumn<qint64>("maxTokens");
        QTest::addColumn<QVariant>("temperature");
        QTest::addColumn<bool>("webSearch");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("golden");
        QTest::addColumn<QString>("content");
        // Empty means the result must carry no usage; otherwise it holds input tokens, then output
        // tokens.
        QTest::addColumn<QList<qint64>>("usage");

        // Shared by two rows; prompt_tokens 12 and completion_tokens 1 map to inputTokens 12 and
        // outputTokens 1, and total_tokens 13 is not checked.
        const QByteArray openAIReply
            = R"({"choices":[{"message":{"role":"assistant","content":"4"}}],"usage":{"prompt_tokens":12,"completion_tokens":1,"total_tokens":13}})";
        QTest::newRow("openai") << int(APIConnectorType::openai) << "openai-ref" << false
                                << QVariant("You are Ada.") << qint64(4096) << QVariant() << false << "gpt-4o"
                                << openAIReply << "api/openai_chat.json"
                                << "4" << QList<qint64> {12, 1};
        // Temperature 0.0 is a set value, not "unset", and the missing system prompt and web
        // search change the body, which is checked against its own golden file.
        QTest::newRow("openai, temperature 0, web search, no system prompt")
            << int(APIConnectorType::openai) << "openai-ref" << false << QVariant() << qint64(256)
            << QVariant(0.0) << true << "gpt-4o" << openAIReply << "api/openai_chat_options.json"
            << "4" << QList<qint64> {12, 1};
        // No key reference and a base URL on the fake server; the reply has no usage, so
        // result.usage must be empty, and no role, which parsing must accept.
        QTest::newRow("compatible local server without key")
            << int(APIConnectorType::openaiCompatible) << QString() << true << QVariant("You are Ada.")
            << qint64(4096) << QVariant() << false << "llama3"
            << QByteArray(R"({"choices":[{"message":{"content":"four"}}]})")
            << "api/openai_compatible_nokey.json"
            << "four" << QList<qint64> {};
        // Text blocks "A" and "B" join to "AB" while the tool_use block is skipped; usage with
        // only input_tokens 12 gives output 0.
        QTest::newRow("anthropic")
            << int(APIConnectorType::anthropic) << "anthropic-ref" << false << QVariant("You are Ada.")
            << qint64(4096) << QVariant(0.7) << false << "claude-sonnet-4-5"
            << QByteArray(
                   R"({"content":[{"type":"text","text":"A"},{"type":"tool_use"},{"type":"text","text":"B"}],"usage":{"input_tokens":12}})")
            << "api/anthropic_messages.json"
            << "AB" << QList<qint64> {12, 0};
        // An empty string system prompt is passed as set, unlike an invalid variant; an empty
        // content array gives empty text and no usage.
        QTest::newRow("anthropic, empty system prompt, web search")
            << int(APIConnectorType::anthropic) << "anthropic-ref" << false << QVariant(QString(""))
            << qint64(256) << QVariant(0.5) << true << "claude-sonnet-4-5" << QByteArray(R"({"content":[]})")
            << "api/anthropic_messages_options.json"
            << "" << QList<qint64> {};
        // Only the first candidate counts: its text parts "4" and "!" give "4!". The inlineData
        // part and the second candidate's "other" are dropped. promptTokenCount 7 gives input 7,
        // and output is 0 even though totalTokenCount is 9.
        QTest::newRow("google ai")
            << int(APIConnectorType::googleAI) << "google-ref" << false << QVariant("You are Ada.")
            << qint64(4096) << QVariant(0.3) << false << "gemini-2.5-flash"
            << QByteArray(
                   R"({"candidates":[{"content":{"role":"model","parts":[{"text":"4"},{"inlineData":{}},{"text":"!"}]}},{"content":{"parts":[{"text":"other"}]}}],"usageMetadata":{"promptTokenCount":7,"totalTokenCount":9}})")
            << "api/googleai_generate.json"
            << "4!" << QList<qint64> {7, 0};
        // A candidate with no content gives empty text and no usage rather than an error.
        QTest::newRow("google ai, web search, no system prompt")
            << int(APIConnectorType::googleAI) << "google-ref" << false << QVariant() << qint64(256)
            << QVariant() << true << "gemini-2.5-flash" << QByteArray(R"({"candidates":[{}]})")
            << "api/googleai_generate_options.json"
            << "" << QList<qint64> {};
    }
    void sendsTheExactRequest()
    {
        QFETCH(int, type);
        QFETCH(QString, keyRef);
        QFETCH(bool, compatibleServer);
        QFETCH(QVariant, systemPrompt);
        QFETCH(qint64, maxTokens);
        QFETCH(QVariant, temperature);
        QFETCH(bool, webSearch);
        QFETCH(QString, model);
        QFETCH(QByteArray, reply);
        QFETCH(QString, golden);
        QFETCH(QString, content);
        QFETCH(QList<qint64>, usage);

        // An empty keyRef column becomes an unset reference. Only the compatible row gets a base
        // URL; the other types take their endpoint from dependencies.
        auto connector = make(apiConnector(static_cast<APIConnectorType>(type), QStringLiteral("api"),
            keyRef.isEmpty() ? std::nullopt : std::optional<QString>(keyRef),
            compatibleServer ? std::optional<QString>(m_server.urlText("/v1")) : std::nullopt));
        MessageConnectorOptions options;
        options.maxTokens = maxTokens;
        if (temperature.isValid())
            options.temperature = temperature.toDouble();
        options.webSearchEnabled = webSearch;
        // Queued before send because the server answers from this queue.
        m_server.enqueue(FakeHttpReply::json(200, reply));

        const APIMessageResult result = runTask(connector->send(kPrompt,
            systemPrompt.isValid() ? std::optional<QString>(systemPrompt.toString()) : std::nullopt, kHistory,
            model, options));

        // One turn makes exactly one request; the golden comparison returns an empty string when
        // the request matches the file.
        QCOMPARE(m_server.requests().size(), 1);
        QCOMPARE(goldenRequestMismatch(m_server.lastRequest(), golden), QString());
        QCOMPARE(result.content, content);
        if (usage.isEmpty()) {
            QVERIFY(!result.usage);
        } else {
            QVERIFY(result.usage);
            QCOMPARE(result.usage->inputTokens, usage.at(0));
            QCOMPARE(result.usage->outputTokens, usage.at(1));
        }
    }

    // Each row fails inside the connector before any request is made, so the server must record
    // none.
    void connectorOwnFailures_data()
    {
        QTest::addColumn<QVariant>("type");
        QTest::addColumn<QVariant>("baseURL");
        QTest::addColumn<QString>("sendError");
        QTest::newRow("no API type") << QVariant() << QVariant()
                                     << "Invalid response: Connector has no API type configured";
        // A missing base URL is reported as "nil" rather than as an empty string.
        QTest::newRow("compatible without base URL")
            << QVariant(int(APIConnectorType::openaiCompatible)) << QVariant() << "Invalid URL: nil";
        // The space in the host makes the URL unparsable, and the message quotes it exactly as
        // stored.
        QTest::newRow("compatible with unparsable base URL")
            << QVariant(int(APIConnectorType::openaiCompatible)) << QVariant("http://exa mple/v1")
            << "Invalid URL: http://exa mple/v1";
        QTest::newRow("anthropic without key") << QVariant(int(APIConnectorType::anthropic)) << QVariant()
                                               << "No API key configured for Claude API";
        QTest::newRow("google ai without key") << QVariant(int(APIConnectorType::googleAI)) << QVariant()
                                               << "No API key configured for Gemini API";
    }
    void connectorOwnFailures()
    {
        QFETCH(QVariant, type);
        QFETCH(QVariant, baseURL);
        QFETCH(QString, sendError);
        // Every row uses missing-ref, which no test stores, so key lookups come back empty.
        auto connector = make(apiConnector(
            type.isValid() ? std::optional(static_cast<APIConnectorType>(type.toInt())) : std::nullopt,
            QStringLiteral("api"), QStringLiteral("missing-ref"),
            baseURL.isValid() ? std::optional<QString>(baseURL.toString()) : std::nullopt));
        QCOMPARE(
            errorText([&] { runTask(connector->send(kPrompt, std::nullopt, {}, QStringLiteral("m"), {})); }),
            sendError);
        QCOMPARE(m_server.requests().size(), 0);
    }

    // For the compatible type, listing failures are thrown to the caller, unlike the other types
    // below, which log and return defaults.
    void compatibleModelListFailuresAreThrown()
    {
        auto noBase
            = make(apiConnector(APIConnectorType::openaiCompatible, QStringLiteral("ollama"), std::nullopt));
        QCOMPARE(errorText([&] { runTask(noBase->fetchModels()); }), QStringLiteral("Invalid URL: nil"));

        auto server = make(apiConnector(APIConnectorType::openaiCompatible, QStringLiteral("ollama"),
            std::nullopt, m_server.urlText("/v1")));
        // The status and the raw body form the message, for example 503 with "down" gives "HTTP
        // 503: down".
        m_server.enqueue(FakeHttpReply::json(503, "down"));
        QCOMPARE(errorText([&] { runTask(server->fetchModels()); }), QStringLiteral("HTTP 503: down"));

        // Listed as the server has them: no filter, no sorting, duplicates kept.
        m_server.enqueue(
            FakeHttpReply::json(200, R"({"data":[{"id":"llama3"},{"id":"embed"},{"id":"llama3"}]})"));
        // Each id serves as both the id and the display name.
        const auto models = runTask(server->fetchModels());
        QCOMPARE(
            models, (QList<ConnectorModel> {{"llama3", "llama3"}, {"embed", "embed"}, {"llama3", "llama3"}}));
        QCOMPARE(m_server.lastRequest().path, QStringLiteral("/v1/models"));
        // With no key reference, the request carries no Authorization header at all.
        QVERIFY(!m_server.lastRequest().hasHeader("Authorization"));
    }

    void noAPITypeListsNothing()
    {
        auto connector
            = make(apiConnector(std::nullopt, QStringLiteral("chatgpt-api"), QStringLiteral("openai-ref")));
        // A record with no API type lists an empty set rather than the command's defaults.
        QCOMPARE(runTask(connector->fetchModels()), QList<ConnectorModel>());
    }

    void openAIModelListIsFilteredWithFallbacks()
    {
        auto connector = make(apiConnector(
            APIConnectorType::openai, QStringLiteral("chatgpt-api"), QStringLiteral("openai-ref")));
        m_server.enqueue(FakeHttpReply::json(200,
            R"({"data":[{"id":"gpt-4o"},{"id":"o3-mini"},{"id":"gpt-5"},{"id":"gpt-4o-realtime-preview"},{"id":"text-embedding-3-small"},{"id":"GPT-4O-MINI"},{"id":"gpt-3.5-turbo-instruct"},{"id":"gpt-4o-search-preview"},{"id":"chatgpt-4o-latest"}]})"));
        // From nine ids only these four are expected, in this order rather than the server's. The
        // mixed-case GPT-4O-MINI is kept, while gpt-5, realtime, embedding, instruct and
        // search-preview ids are dropped.
        QCOMPARE(runTask(connector->fetchModels()),
            (QList<ConnectorModel> {{"o3-mini", "o3-mini"}, {"gpt-4o", "gpt-4o"},
                {"chatgpt-4o-latest", "chatgpt-4o-latest"}, {"GPT-4O-MINI", "GPT-4O-MINI"}}));
        QCOMPARE(goldenRequestMismatch(m_server.lastRequest(), QStringLiteral("api/openai_models.json")),
            QString());

        // Nothing survives the filter here, so the command's default models come back instead of
        // an empty list.
        m_server.enqueue(FakeHttpReply::json(200, R"({"data":[{"id":"gpt-5"},{"id":"dall-e-3"}]})"));
        QCOMPARE(runTask(connector->fetchModels()), Connector::defaultModels(QStringLiteral("chatgpt-api")));

        m_server.enqueue(FakeHttpReply::json(500, "boom sk-test"));
        // The key in the body is replaced by [redacted] in the logged message; ignoreMessage also
        // fails the test if that exact line is not emitted.
        QTest::ignoreMessage(QtCriticalMsg, "Failed to fetch OpenAI models: HTTP 500: boom [redacted]");
        QCOMPARE(runTask(connector->fetchModels()), Connector::defaultModels(QStringLiteral("chatgpt-api")));
    }

    void vendorModelListsWithFallbacks()
    {
        auto anthropic = make(apiConnector(
            APIConnectorType::anthropic, QStringLiteral("claude-api"), QStringLiteral("anthropic-ref")));
        // display_name is used when present, otherwise the id; has_more is true, yet only one
        // reply is queued and exactly these two models are expected.
        m_server.enqueue(FakeHttpReply::json(200,
            R"({"data":[{"id":"claude-b","display_name":"Claude B"},{"id":"claude-a"}],"has_more":true})"));
        QCOMPARE(runTask(anthropic->fetchModels()),
            (QList<ConnectorModel> {{"claude-b", "Claude B"}, {"claude-a", "claude-a"}}));
        QCOMPARE(goldenRequestMismatch(m_server.lastRequest(), QStringLiteral("api/anthropic_models.json")),
            QString());

        auto google = make(apiConnector(
            APIConnectorType::googleAI, QStringLiteral("gemini-api"), QStringLiteral("google-ref")));
        // Only models whose methods include generateContent are kept, so the entry with no method
        // list is dropped too.
        m_server.enqueue(FakeHttpReply::json(200, R"({"models":[
            {"name":"models/gemini-2.5-pro","displayName":"Gemini 2.5 Pro","supportedGenerationMethods":["generateContent","countTokens"]},
            {"name":"models/embedding-001","supportedGenerationMethods":["embedContent"]},
            {"name":"models/no-methods"},
            {"name":"tunedModels/models/x","supportedGenerationMethods":["generateContent"]}]})"));
        // The first "models/" is removed from each name, so "tunedModels/models/x" becomes
        // "tunedModels/x"; a missing displayName falls back to that shortened name.
        QCOMPARE(runTask(google->fetchModels()),
            (QList<ConnectorModel> {
                {"gemini-2.5-pro", "Gemini 2.5 Pro"}, {"tunedModels/x", "tunedModels/x"}}));
        QCOMPARE(goldenRequestMismatch(m_server.lastRequest(), QStringLiteral("api/googleai_models.json")),
            QString());

        auto noKey
            = make(apiConnector(APIConnectorType::anthropic, QStringLiteral("claude-api"), std::nullopt));
        // A missing key is logged and the defaults are returned instead of being thrown.
        QTest::ignoreMessage(
            QtCriticalMsg, "Failed to fetch Anthropic models: No API key configured for Claude API");
        QCOMPARE(runTask(noKey->fetchModels()), Connector::defaultModels(QStringLiteral("claude-api")));

        m_server.enqueue(FakeHttpReply::json(403, "nope"));
        // A 403 maps to a fixed unauthorized message, not the raw body.
        QTest::ignoreMessage(
            QtCriticalMsg, "Failed to fetch Google AI models: Gemini API: Invalid API key or unauthorized");
        QCOMPARE(runTask(google->fetchModels()), Connector::defaultModels(QStringLiteral("gemini-api")));
    }

    void openAITypeIgnoresStoredBaseURL()
    {
        // The openai type keeps the dependencies' endpoint and ignores the stored /elsewhere URL.
        auto connector = make(apiConnector(APIConnectorType::openai, QStringLiteral("chatgpt-api"),
            QStringLiteral("openai-ref"), m_server.urlText("/elsewhere")));
        m_server.enqueue(FakeHttpReply::json(200, R"({"choices":[]})"));
        // An empty choices list is logged with the raw body and yields empty content rather than
        // an error.
        QTest::ignoreMessage(QtCriticalMsg, R"(OpenAI response has nil content. Raw: {"choices":[]})");
        const auto result = runTask(connector->send(kPrompt, std::nullopt, {}, QStringLiteral("gpt-4o"), {}));
        QCOMPARE(result.content, QString());
        QCOMPARE(m_server.lastRequest().path, QStringLiteral("/v1/chat/completions"));
    }

    // A stored key is sent without the blanks and line ends pasted around it; one that is only
    // blanks counts as no key at all.
    void storedKeysAreTrimmed_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("sent");
        QTest::newRow("trailing newline") << "sk-pasted\n"
                                          << "sk-pasted";
        QTest::newRow("blanks and CRLF around") << " \tsk-pasted \r\n"
                                                << "sk-pasted";
        // A key made only of blanks is expected to fail as if no key were stored.
        QTest::newRow("only blanks") << " \r\n\t" << QString();
    }
    void storedKeysAreTrimmed()
    {
        QFETCH(QString, stored);
        QFETCH(QString, sent);
        storeKey(QStringLiteral("pasted-ref"), stored);
        auto connector = make(apiConnector(
            APIConnectorType::anthropic, QStringLiteral("claude-api"), QStringLiteral("pasted-ref")));
        // A reply is queued only when a request is expected.
        if (!sent.isEmpty())
            m_server.enqueue(FakeHttpReply::json(200, R"({"content":[{"type":"text","text":"4"}]})"));
        const QString error = errorText(
            [&] { runTask(connector->send(kPrompt, std::nullopt, {}, QStringLiteral("m"), {})); });
        if (sent.isEmpty()) {
            QCOMPARE(error, QStringLiteral("No API key configured for Claude API"));
            QCOMPARE(m_server.requests().size(), 0);
        } else {
            QCOMPARE(error, QStringLiteral("(no error)"));
            // The header must equal the trimmed key exactly.
            QCOMPARE(m_server.lastRequest().header("x-api-key"), sent.toUtf8());
        }
    }

    void storedAccountTokenIsTrimmed()
    {
        // Both the access token and the account id carry surrounding blanks or line ends.
        storeToken(
            QStringLiteral("padded-ref"), QStringLiteral(" padded-token\r\n"), QStringLiteral("acct-9\n"));
        auto connector = make(apiConnector(APIConnectorType::openai, QStringLiteral("chatgpt-api"),
                                  QStringLiteral("padded-ref"), std::nullopt, AuthMethod::chatgptOAuth),
            true);
        // m_account.token is unset after init, so this stream uses the token read at creation.
        runTask(connector->send(kPrompt, std::nullopt, {}, QStringLiteral("gpt-5"), {}));
        QCOMPARE(m_account.streamedOn->apiKey(), std::optional<QString>(QStringLiteral("padded-token")));
        QCOMPARE(m_account.streamedOn->chatgptAccountId(), std::optional<QString>(QStringLiteral("acct-9")));
    }

    // An account token stored under a key connector's reference never goes out as its key.
    void accountTokenIsNeverSentAsAPIKey()
    {
        // An explicit apiKey method keeps the connector off the account path even though a token
        // is stored under its reference.
        storeToken(QStringLiteral("token-only"), QStringLiteral("oauth-secret"), QStringLiteral("acct"));
        auto connector = make(apiConnector(APIConnectorType::openai, QStringLiteral("chatgpt-api"),
            QStringLiteral("token-only"), std::nullopt, AuthMethod::apiKey));
        QVERIFY(!connector->usesChatGPTAccount());
        QCOMPARE(errorText([&] {
            runTask(connector->send(kPrompt, std::nullopt, {}, QStringLiteral("gpt-4o"), {}));
        }),
            QStringLiteral("No API key configured for OpenAI-compatible"));
        QCOMPARE(m_server.requests().size(), 0);
    }

    void accountPathGoesThroughTheSignIn()
    {
        storeToken(QStringLiteral("account-ref"), QStringLiteral("stored-token"), QStringLiteral("acct-42"));
        const Connector record = apiConnector(APIConnectorType::openai, QStringLiteral("chatgpt-api"),
            QStringLiteral("account-ref"), std::nullopt, AuthMethod::chatgptOAuth);

        // Without an account dependency, the account-configured record fails with the key error
        // and sends nothing.
        auto withoutSignIn = make(record);
        QCOMPARE(errorText([&] {
            runTask(withoutSignIn->send(kPrompt, std::nullopt, {}, QStringLiteral("gpt-5"), {}));
        }),
            QStringLiteral("No API key configured for OpenAI-compatible"));

        // A scripted token from the sign-in takes precedence over the stored one.
        m_account.token = QStringLiteral("fresh-token");
        auto connector = make(record, true);
        MessageConnectorOptions options;
        options.webSearchEnabled = true;
        const auto result = runTask(connector->send(
            kPrompt, QStringLiteral("You are Ada."), kHistory, QStringLiteral("gpt-5"), options));
        QCOMPARE(result.content, QStringLiteral("streamed"));
        QVERIFY(!result.usage);
        QCOMPARE(m_account.askedFor, QStringList {QStringLiteral("account-ref")});
        QCOMPARE(m_account.streamedOn->apiKey(), std::optional<QString>(QStringLiteral("fresh-token")));
        QCOMPARE(m_account.streamedOn->chatgptAccountId(), std::optional<QString>(QStringLiteral("acct-42")));
        // The system prompt goes out as instructions, while the history's system entry becomes a
        // user message ahead of the rest.
        QCOMPARE(m_account.instructions, std::optional<QString>(QStringLiteral("You are Ada.")));
        QVERIFY(m_account.webSearch);
        QCOMPARE(m_account.input,
            (QList<OpenAIResponsesInputMessage> {{"user", "Stay in character."}, {"user", "Hi"},
                {"assistant", "Hello!"}, {"user", "What is 2+2?"}}));
        // The account path makes no HTTP request of its own, and its model list is the fixed set
        // of eleven, not a network listing.
        QCOMPARE(m_server.requests().size(), 0);
        QCOMPARE(runTask(connector->fetchModels()), APIMessageConnector::chatGPTAccountModels());
        QCOMPARE(APIMessageConnector::chatGPTAccountModels().size(), 11);

        // No token from the sign-in: the client built at creation, with the stored token.
        m_account.token.reset();
        // Built after the reset, so the sign-in returns nothing and the creation-time token is
        // used.
        auto fallback = make(record, true);
        runTask(fallback->send(kPrompt, std::nullopt, {}, QStringLiteral("gpt-5"), {}));
        QCOMPARE(m_account.streamedOn->apiKey(), std::optional<QString>(QStringLiteral("stored-token")));
    }

    // The account path's base: the public endpoint for "openai" whatever the record says, the
    // record's URL for other types when it parses, else the public endpoint.
    void accountPathBaseURL_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("baseURL");
        QTest::addColumn<QString>("expected");
        QTest::newRow("openai ignores the stored URL")
            << int(APIConnectorType::openai) << "http://127.0.0.1:9/elsewhere"
            << "";
        QTest::newRow("compatible uses its URL")
            << int(APIConnectorType::openaiCompatible) << "http://127.0.0.1:9/v1"
            << "http://127.0.0.1:9/v1";
        QTest::newRow("compatible with an unparsable URL")
            << int(APIConnectorType::openaiCompatible) << "http://exa mple/v1"
            << "";
    }
    void accountPathBaseURL()
    {
        QFETCH(int, type);
        QFETCH(QString, baseURL);
        QFETCH(QString, expected);
        // With no key reference, the sign-in is expected to be asked under the command
        // "chatgpt-api".
        auto connector = make(apiConnector(static_cast<APIConnectorType>(type), QStringLiteral("chatgpt-api"),
                                  std::nullopt, baseURL, AuthMethod::chatgptOAuth),
            true);
        m_account.token = QStringLiteral("t");
        runTask(connector->send(kPrompt, std::nullopt, {}, QStringLiteral("gpt-5"), {}));
        // Without a key reference the sign-in is asked under the connector's command.
        QCOMPARE(m_account.askedFor, QStringList {QStringLiteral("chatgpt-api")});
        QCOMPARE(m_account.streamedOn->baseURL(),
            expected.isEmpty() ? dependencies().endpoints.openAI : QUrl(expected));
    }

    // A refresh during the call can bring an account id the token set did not have at creation;
    // the request carries the one stored after the refresh.
    void accountIdIsReadAfterTheRefresh()
    {
        // The token set stored before creation has no account id.
        storeToken(QStringLiteral("refresh-ref"), QStringLiteral("old-token"), std::nullopt);
        auto connector = make(apiConnector(APIConnectorType::openai, QStringLiteral("chatgpt-api"),
                                  QStringLiteral("refresh-ref"), std::nullopt, AuthMethod::chatgptOAuth),
            true);
        m_account.token = QStringLiteral("new-token");
        // Needed because refreshed is set, and the refresh writes through this store.
        m_account.secrets = &m_secrets;
        m_account.refreshed = OAuthTokenData {
            QStringLiteral("new-token"), std::nullopt, std::nullopt, QStringLiteral("acct-7")};
        runTask(connector->send(kPrompt, std::nullopt, {}, QStringLiteral("gpt-5"), {}));
        QCOMPARE(m_account.streamedOn->apiKey(), std::optional<QString>(QStringLiteral("new-token")));
        // acct-7 exists only after the refresh, so the connector must read the account id after
        // validAccessToken returns.
        QCOMPARE(m_account.streamedOn->chatgptAccountId(), std::optional<QString>(QStringLiteral("acct-7")));
    }

    // Neither the key nor the Authorization header reaches any log line, even when the server
    // echoes the key back in a body that is logged or quoted.
    void keysNeverReachTheLog()
    {
        // Static because the handler below must be a captureless lambda to convert to a
        // QtMessageHandler function pointer.
        static QStringList captured;
        captured.clear();
        // Enables every level of the colloquin categories so debug lines that could hold headers
        // or bodies are captured too.
        QLoggingCategory::setFilterRules(QStringLiteral("colloquin.*=true"));
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &text) { captured.append(text); });

        auto connector = make(apiConnector(
            APIConnectorType::openai, QStringLiteral("chatgpt-api"), QStringLiteral("openai-ref")));
        // The body echoes the bearer key, and the empty choices list makes the connector log this
        // raw body.
        m_server.enqueue(FakeHttpReply::json(200, R"({"echo":"Bearer sk-test","choices":[]})"));
        runTask(connector->send(kPrompt, std::nullopt, {}, QStringLiteral("gpt-4o"), {}));
        // Error bodies echo each key; fetchModels logs these failures instead of throwing.
        m_server.enqueue(FakeHttpReply::json(401, "sk-test rejected"));
        runTask(connector->fetchModels());
        m_server.enqueue(FakeHttpReply::json(500, "sk-test rejected"));
        runTask(connector->fetchModels());
        auto anthropic = make(apiConnector(
            APIConnectorType::anthropic, QStringLiteral("claude-api"), QStringLiteral("anthropic-ref")));
        m_server.enqueue(FakeHttpReply::json(500, "sk-ant rejected"));
        runTask(anthropic->fetchModels());
        auto google = make(apiConnector(
            APIConnectorType::googleAI, QStringLiteral("gemini-api"), QStringLiteral("google-ref")));
        m_server.enqueue(FakeHttpReply::json(500, "g-key rejected"));
        runTask(google->fetchModels());

        // Restored before any check, so a failing QVERIFY cannot leave the capturing handler
        // installed.
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        // At least five lines, one per failing or empty call above, show that the logging paths
        // actually ran.
        QVERIFY(captured.size() >= 5);
        for (const QString &line : captured) {
            for (const char *key : {"sk-test", "sk-ant", "g-key"})
                QVERIFY2(!line.contains(QLatin1String(key)), qPrintable(line));
        }
    }

    void accountIsImpliedByAStoredTokenWhenNoMethodIsSet()
    {
        storeToken(QStringLiteral("implied-ref"), QStringLiteral("t"), std::nullopt);
        // With no method set, a stored token under the reference makes the compatible connector
        // use the account.
        auto implied = make(apiConnector(
            APIConnectorType::openaiCompatible, QStringLiteral("x"), QStringLiteral("implied-ref")));
        QVERIFY(implied->usesChatGPTAccount());
        auto keyOnly
            = make(apiConnector(APIConnectorType::openai, QStringLiteral("x"), QStringLiteral("openai-ref")));
        QVERIFY(!keyOnly->usesChatGPTAccount());
        // The anthropic type does not use the account even with the chatgptOAuth method and a
        // stored token.
        auto anthropic = make(apiConnector(APIConnectorType::anthropic, QStringLiteral("x"),
            QStringLiteral("implied-ref"), std::nullopt, AuthMethod::chatgptOAuth));
        QVERIFY(!anthropic->usesChatGPTAccount());
    }
};

// GUI-less main runs a core application, whose event loop the network calls need.
QTEST_GUILESS_MAIN(TestAPIMessageConnector)
#include "tst_APIMessageConnector.moc"

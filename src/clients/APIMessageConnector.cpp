/*
 * Sends a prompt with its history to the HTTP model API a connector names, and lists that API's
 * models. `create` loads the key and the token set stored under the connector's key reference,
 * trimming both and treating a blank one as absent. The client getters build a vendor client from
 * those credentials and the endpoints on each call, throwing `noAPIKey` or `invalidURL` when they
 * cannot. `send` picks the vendor method by API type, and each method turns the conversation into
 * that vendor's wire format and reads back the reply text and token counts. On the ChatGPT account
 * path, `sendOpenAI` gets a valid token from the account backend, reloads the stored token set and
 * keeps a client built from them, which later client calls reuse.
 */
#include "clients/APIMessageConnector.h"

#include "clients/APIError.h"
#include "clients/ChatGPTAccountBackend.h"
#include "clients/KeychainStore.h"
#include "common/Error.h"
#include "common/Logging.h"
#include "common/Text.h"

#include <algorithm>

COLLOQUIN_LOG(lcAPIMessageConnector, "APIMessageConnector")

namespace {

// The role of the final prompt message in every format, and of user turns in the responses and
// Google formats.
const QString kUserRole = QStringLiteral("user");

// A missing count inside a usage block becomes 0, while a response with no usage block gives no
// usage at all.
std::optional<APIMessageResult::Usage> usageOf(const OpenAIChatResponse &response)
{
    if (!response.usage)
        return std::nullopt;
    return APIMessageResult::Usage {
        response.usage->promptTokens.value_or(0), response.usage->completionTokens.value_or(0)};
}

// A pasted secret often carries a line end or blanks around it, which would break the header
// it goes into; what is left of a secret that is only blanks is no secret at all.
std::optional<QString> cleanedSecret(const std::optional<QString> &stored)
{
    if (!stored)
        return std::nullopt;
    QString secret = Text::trimmed(*stored);
    if (secret.isEmpty())
        return std::nullopt;
    return secret;
}

// A stored "  abc\n" yields "abc", and a stored value of only blanks yields no key.
QCoro::Task<std::optional<QString>> loadAPIKey(KeychainStore &store, const QString &reference)
{
    co_return cleanedSecret(co_await store.loadAPIKey(reference));
}

// A token set whose access token is blank counts as no token set. A blank account id is dropped,
// and the rest of the set is kept.
QCoro::Task<std::optional<OAuthTokenData>> loadOAuthToken(KeychainStore &store, const QString &reference)
{
    std::optional<OAuthTokenData> token = co_await store.loadOAuthToken(reference);
    if (!token)
        co_return std::nullopt;
    const std::optional<QString> accessToken = cleanedSecret(token->accessToken);
    if (!accessToken)
        co_return std::nullopt;
    token->accessToken = *accessToken;
    token->chatgptAccountId = cleanedSecret(token->chatgptAccountId);
    co_return token;
}

} // namespace

// Both credentials are read from the same reference. Without a reference or a secret store both
// stay empty, and the connector is still built; the missing credential only fails later, when a
// client getter needs it.
QCoro::Task<std::unique_ptr<APIMessageConnector>> APIMessageConnector::create(
    Connector connector, Dependencies dependencies)
{
    std::optional<QString> apiKey;
    std::optional<OAuthTokenData> token;
    if (connector.apiKeyRef && dependencies.secrets) {
        KeychainStore store(*dependencies.secrets);
        apiKey = co_await loadAPIKey(store, *connector.apiKeyRef);
        token = co_await loadOAuthToken(store, *connector.apiKeyRef);
    }
    co_return std::unique_ptr<APIMessageConnector>(new APIMessageConnector(
        std::move(connector), std::move(dependencies), std::move(apiKey), std::move(token)));
}

// The given key is trimmed the same way as a stored one, so a blank key means no key.
std::unique_ptr<APIMessageConnector> APIMessageConnector::withAPIKey(
    Connector connector, Dependencies dependencies, std::optional<QString> apiKey)
{
    return std::unique_ptr<APIMessageConnector>(new APIMessageConnector(
        std::move(connector), std::move(dependencies), cleanedSecret(apiKey), std::nullopt));
}

APIMessageConnector::APIMessageConnector(Connector connector, Dependencies dependencies,
    std::optional<QString> apiKey, std::optional<OAuthTokenData> token)
    : m_connector(std::move(connector))
    , m_dependencies(std::move(dependencies))
    , m_apiKey(std::move(apiKey))
    , m_token(std::move(token))
{
}

// An account connector prefers the access token and falls back to the key. Any other method,
// including a connector with no method set, uses only the key.
std::optional<QString> APIMessageConnector::storedCredential() const
{
    if (!m_connector.apiKeyRef)
        return std::nullopt;
    if (m_connector.authMethod == AuthMethod::chatgptOAuth) {
        if (m_token)
            return m_token->accessToken;
        return m_apiKey;
    }
    // An account token is never sent as an API key.
    return m_apiKey;
}

std::optional<QString> APIMessageConnector::accountId() const
{
    if (!m_connector.apiKeyRef || !m_token)
        return std::nullopt;
    return m_token->chatgptAccountId;
}

// The account path is possible only for the two OpenAI kinds. An explicit method decides it;
// without one, it is taken when a reference exists and a token set was loaded.
bool APIMessageConnector::usesChatGPTAccount() const
{
    if (m_connector.apiConnectorType != APIConnectorType::openai
        && m_connector.apiConnectorType != APIConnectorType::openaiCompatible)
        return false;
    if (m_connector.authMethod)
        return *m_connector.authMethod == AuthMethod::chatgptOAuth;
    return m_connector.apiKeyRef && m_token;
}

// The OpenAI kind always gets the configured endpoint. A compatible server gets nothing when its
// base URL is missing or does not parse.
std::optional<OpenAIAPIClient> APIMessageConnector::buildOpenAIClient() const
{
    QUrl base;
    if (m_connector.apiConnectorType == APIConnectorType::openai) {
        base = m_dependencies.endpoints.openAI;
    } else {
        if (!m_connector.apiBaseURL)
            return std::nullopt;
        const auto parsed = HttpExchange::parseURL(*m_connector.apiBaseURL);
        if (!parsed)
            return std::nullopt;
        base = *parsed;
    }
    return OpenAIAPIClient(
        base, storedCredential(), accountId(), m_dependencies.network, m_dependencies.timeouts);
}

OpenAIAPIClient APIMessageConnector::openAIClient() const
{
    // A key-based connector whose reference holds only an account token has no key: the token
    // must not go out as one.
    if (m_connector.authMethod == AuthMethod::apiKey && m_connector.apiKeyRef && !m_apiKey && m_token)
        throw APIError::noAPIKey(QLatin1String(APIError::kOpenAICompatibleLabel));
    // Set only by the account path of `sendOpenAI`. Once set, every later call on this object uses
    // it, including model listing.
    if (m_accountClient)
        return *m_accountClient;
    if (auto client = buildOpenAIClient())
        return *client;
    // Only a compatible server's base URL can be missing or invalid.
    throw APIError::invalidURL(m_connector.apiBaseURL.value_or(QStringLiteral("nil")));
}

// Only a key counts here; a token set stored under the same reference never stands in for it.
AnthropicAPIClient APIMessageConnector::anthropicClient() const
{
    if (!m_connector.apiKeyRef || !m_apiKey)
        throw APIError::noAPIKey(QLatin1String(APIError::kClaudeLabel));
    return AnthropicAPIClient(*m_apiKey, m_dependencies.endpoints.anthropic,
        QLatin1String(AnthropicAPIClient::kAPIVersion), m_dependencies.network, m_dependencies.timeouts);
}

GoogleAIAPIClient APIMessageConnector::googleAIClient() const
{
    if (!m_connector.apiKeyRef || !m_apiKey)
        throw APIError::noAPIKey(QLatin1String(APIError::kGeminiLabel));
    return GoogleAIAPIClient(
        *m_apiKey, m_dependencies.endpoints.googleAI, m_dependencies.network, m_dependencies.timeouts);
}

QCoro::Task<APIMessageResult> APIMessageConnector::send(QString prompt, std::optional<QString> systemPrompt,
    QList<APIChatMessage> history, QString model, MessageConnectorOptions options)
{
    if (!m_connector.apiConnectorType)
        throw APIError::invalidResponse(QStringLiteral("Connector has no API type configured"));
    switch (*m_connector.apiConnectorType) {
    case APIConnectorType::openai:
    case APIConnectorType::openaiCompatible:
        co_return co_await sendOpenAI(std::move(prompt), std::move(systemPrompt), std::move(history),
            std::move(model), std::move(options));
    case APIConnectorType::anthropic:
        co_return co_await sendAnthropic(std::move(prompt), std::move(systemPrompt), std::move(history),
            std::move(model), std::move(options));
    case APIConnectorType::googleAI:
        co_return co_await sendGoogleAI(std::move(prompt), std::move(systemPrompt), std::move(history),
            std::move(model), std::move(options));
    }
    // Reached only for an API type value outside the listed cases.
    throw APIError::invalidResponse(QStringLiteral("Connector has no API type configured"));
}

QCoro::Task<APIMessageResult> APIMessageConnector::sendOpenAI(QString prompt,
    std::optional<QString> systemPrompt, QList<APIChatMessage> history, QString model,
    MessageConnectorOptions options)
{
    // Decided once, before any token refresh can change `m_token`.
    const bool viaAccount = usesChatGPTAccount();
    OpenAIChatResponse response;
    if (viaAccount) {
        ChatGPTAccountBackend *account = m_dependencies.account;
        if (!account)
            throw APIError::noAPIKey(QLatin1String(APIError::kOpenAICompatibleLabel));
        // With no key reference, the backend is asked for the command's token instead.
        const QString providerKey = m_connector.apiKeyRef.value_or(m_connector.command);
        QUrl base = m_dependencies.endpoints.openAI;
        // A compatible server's base URL is used only when it parses; otherwise the request goes
        // to the OpenAI endpoint.
        if (m_connector.apiConnectorType != APIConnectorType::openai && m_connector.apiBaseURL) {
            if (const auto parsed = HttpExchange::parseURL(*m_connector.apiBaseURL))
                base = *parsed;
        }
        const std::optional<QString> token = co_await account->validAccessToken(providerKey);
        // Without a token, the client kept from an earlier send, or one built from the stored
        // credentials, is used instead.
        if (token) {
            // Getting the token may have refreshed the stored token set, and a refresh can
            // bring an account id it lacked: take the account id as stored now.
            if (m_connector.apiKeyRef && m_dependencies.secrets) {
                KeychainStore store(*m_dependencies.secrets);
                // If the reload finds no usable token set, `m_token` becomes empty and the client
                // gets no account id.
                m_token = co_await loadOAuthToken(store, *m_connector.apiKeyRef);
            }
            m_accountClient.emplace(
                base, *token, accountId(), m_dependencies.network, m_dependencies.timeouts);
        }
        const OpenAIAPIClient client = openAIClient();
        // This path sends no token limit, and the system prompt goes as its own argument rather
        // than as a message.
        response
            = co_await account->streamCodexResponse(client, std::move(model), responsesInput(prompt, history),
                std::move(systemPrompt), options.temperature, options.webSearchEnabled);
    } else {
        const OpenAIAPIClient client = openAIClient();
        OpenAIChatRequest body;
        body.model = std::move(model);
        body.messages = openAIMessages(prompt, systemPrompt, history);
        body.maxCompletionTokens = options.maxTokens;
        body.temperature = options.temperature;
        body.webSearch = options.webSearchEnabled;
        response = co_await client.send(client.makeChatRequest(body));
    }
    // A response with no first content gives an empty reply, not a failure.
    co_return APIMessageResult {response.firstContent().value_or(QString()), usageOf(response)};
}

QCoro::Task<APIMessageResult> APIMessageConnector::sendAnthropic(QString prompt,
    std::optional<QString> systemPrompt, QList<APIChatMessage> history, QString model,
    MessageConnectorOptions options)
{
    const AnthropicAPIClient client = anthropicClient();
    AnthropicCreateMessageRequest body;
    body.model = std::move(model);
    body.maxTokens = options.maxTokens;
    body.system = std::move(systemPrompt);
    body.messages = anthropicMessages(prompt, history);
    body.webSearch = options.webSearchEnabled;
    const AnthropicMessageResponse response = co_await client.send(client.makeMessageRequest(body));
    // The text is joined from the reply's blocks; the token counts are read as input and output.
    APIMessageResult result {response.joinedText(), std::nullopt};
    if (response.usage)
        result.usage = APIMessageResult::Usage {
            response.usage->inputTokens.value_or(0), response.usage->outputTokens.value_or(0)};
    co_return result;
}

QCoro::Task<APIMessageResult> APIMessageConnector::sendGoogleAI(QString prompt,
    std::optional<QString> systemPrompt, QList<APIChatMessage> history, QString model,
    MessageConnectorOptions options)
{
    // System messages in the history are dropped by `googleAIContents`; the system prompt goes as
    // its own argument.
    const GoogleAIAPIClient client = googleAIClient();
    const GoogleAIResponse response = co_await client.generateContent(std::move(model),
        std::move(systemPrompt), googleAIContents(prompt, history), options.webSearchEnabled);
    APIMessageResult result {response.firstCandidateText(), std::nullopt};
    if (response.usageMetadata)
        result.usage = APIMessageResult::Usage {response.usageMetadata->promptTokenCount.value_or(0),
            response.usageMetadata->candidatesTokenCount.value_or(0)};
    co_return result;
}

// A compatible server is asked outside the try, so its errors reach the caller. An account
// connector gets the fixed list without any request.
QCoro::Task<QList<ConnectorModel>> APIMessageConnector::fetchModels()
{
    if (!m_connector.apiConnectorType)
        co_return QList<ConnectorModel>();
    // The fallback for both failures and an empty filtered OpenAI list.
    const QList<ConnectorModel> builtIn = Connector::defaultModels(m_connector.command);
    const APIConnectorType type = *m_connector.apiConnectorType;

    if (type == APIConnectorType::openaiCompatible) {
        const OpenAIAPIClient client = openAIClient();
        co_return co_await client.listModels();
    }
    if (type == APIConnectorType::openai && usesChatGPTAccount())
        co_return chatGPTAccountModels();

    QList<ConnectorModel> models;
    std::optional<QString> failure;
    try {
        switch (type) {
        case APIConnectorType::openai:
            // If every listed model is filtered out, the built-in list is used.
            models = filterOpenAIModels(co_await openAIClient().listModels());
            if (models.isEmpty())
                models = builtIn;
            break;
        case APIConnectorType::anthropic:
            models = co_await anthropicClient().listModels();
            break;
        case APIConnectorType::googleAI:
            models = co_await googleAIClient().listModels();
            break;
        case APIConnectorType::openaiCompatible:
            break;
        }
    } catch (const std::exception &error) {
        // The catch only records the text; the logging and the fallback return happen after it.
        failure = Error::describe(error);
    }
    if (failure) {
        const QByteArray text = failure->toUtf8();
        if (type == APIConnectorType::openai)
            qCCritical(lcAPIMessageConnector, "Failed to fetch OpenAI models: %s", text.constData());
        else if (type == APIConnectorType::anthropic)
            qCCritical(lcAPIMessageConnector, "Failed to fetch Anthropic models: %s", text.constData());
        else
            qCCritical(lcAPIMessageConnector, "Failed to fetch Google AI models: %s", text.constData());
        co_return builtIn;
    }
    co_return models;
}

// Unlike `fetchModels`, nothing falls back to the built-in list. The account path still answers
// from the fixed list without a request, and any type that is not an OpenAI kind or Anthropic is
// treated as Google AI.
QCoro::Task<QList<ConnectorModel>> APIMessageConnector::fetchModelsStrictly()
{
    if (!m_connector.apiConnectorType)
        throw APIError::invalidResponse(QStringLiteral("Connector has no API type configured"));
    const APIConnectorType type = *m_connector.apiConnectorType;
    if (type == APIConnectorType::openai && usesChatGPTAccount())
        co_return chatGPTAccountModels();
    if (type == APIConnectorType::openai || type == APIConnectorType::openaiCompatible) {
        const OpenAIAPIClient client = openAIClient();
        const QList<ConnectorModel> models = co_await client.listModels(ModelListing::strict);
        co_return type == APIConnectorType::openai ? filterOpenAIModels(models) : models;
    }
    if (type == APIConnectorType::anthropic) {
        const AnthropicAPIClient client = anthropicClient();
        co_return co_await client.listModels(ModelListing::strict);
    }
    const GoogleAIAPIClient client = googleAIClient();
    co_return co_await client.listModels(ModelListing::strict);
}

// Matching uses the lowercased id, while sorting uses the original id. For example "GPT-4o" is
// kept, "gpt-4o-realtime-preview" and "gpt-3.5-turbo-instruct" are dropped, and "o3" sorts before
// "gpt-4o" because 'o' is larger than 'g'. The stable sort keeps equal ids in input order.
QList<ConnectorModel> APIMessageConnector::filterOpenAIModels(const QList<ConnectorModel> &models)
{
    static const QStringList kPrefixes {QStringLiteral("gpt-4"), QStringLiteral("gpt-3.5"),
        QStringLiteral("o1"), QStringLiteral("o3"), QStringLiteral("o4"), QStringLiteral("chatgpt-")};
    static const QStringList kExcluded {QStringLiteral("-realtime"), QStringLiteral("-audio"),
        QStringLiteral("instruct"), QStringLiteral("-search")};
    QList<ConnectorModel> kept;
    for (const ConnectorModel &model : models) {
        const QString id = model.id.toLower();
        const bool chat = std::any_of(
            kPrefixes.begin(), kPrefixes.end(), [&](const QString &p) { return id.startsWith(p); });
        const bool excluded = std::any_of(
            kExcluded.begin(), kExcluded.end(), [&](const QString &e) { return id.contains(e); });
        if (chat && !excluded)
            kept.append(model);
    }
    // Plain comparison of UTF-16 code units, larger first.
    std::stable_sort(kept.begin(), kept.end(), [](const ConnectorModel &a, const ConnectorModel &b) {
        return QString::compare(a.id, b.id, Qt::CaseSensitive) > 0;
    });
    return kept;
}

// Built on the first call, after which the returned reference stays valid for the program's life.
const QList<ConnectorModel> &APIMessageConnector::chatGPTAccountModels()
{
    static const QList<ConnectorModel> kModels {
        {QStringLiteral("gpt-5.3-codex"), QStringLiteral("GPT-5.3 Codex")},
        {QStringLiteral("gpt-5.2-codex"), QStringLiteral("GPT-5.2 Codex")},
        {QStringLiteral("gpt-5.1-codex"), QStringLiteral("GPT-5.1 Codex")},
        {QStringLiteral("gpt-5.1-codex-max"), QStringLiteral("GPT-5.1 Codex Max")},
        {QStringLiteral("gpt-5.1-codex-mini"), QStringLiteral("GPT-5.1 Codex Mini")},
        {QStringLiteral("gpt-5-codex"), QStringLiteral("GPT-5 Codex")},
        {QStringLiteral("gpt-5-codex-mini"), QStringLiteral("GPT-5 Codex Mini")},
        {QStringLiteral("gpt-5.3"), QStringLiteral("GPT-5.3")},
        {QStringLiteral("gpt-5.2"), QStringLiteral("GPT-5.2")},
        {QStringLiteral("gpt-5.1"), QStringLiteral("GPT-5.1")},
        {QStringLiteral("gpt-5"), QStringLiteral("GPT-5")},
    };
    return kModels;
}

// The system prompt goes first, then history roles pass through unchanged, system ones included,
// and the prompt ends the list.
QList<OpenAIChatMessage> APIMessageConnector::openAIMessages(
    const QString &prompt, const std::optional<QString> &systemPrompt, const QList<APIChatMessage> &history)
{
    QList<OpenAIChatMessage> messages;
    if (systemPrompt)
        messages.append({QStringLiteral("system"), *systemPrompt});
    for (const APIChatMessage &message : history)
        messages.append({rawValue(message.role), message.content});
    messages.append({kUserRole, prompt});
    return messages;
}

// Every role that is not the assistant, system included, is sent as the user.
QList<OpenAIResponsesInputMessage> APIMessageConnector::responsesInput(
    const QString &prompt, const QList<APIChatMessage> &history)
{
    QList<OpenAIResponsesInputMessage> input;
    for (const APIChatMessage &message : history) {
        input.append({message.role == APIChatRole::assistant ? QStringLiteral("assistant") : kUserRole,
            message.content});
    }
    input.append({kUserRole, prompt});
    return input;
}

// System messages are dropped, because Anthropic takes the system prompt as a separate field of
// the request.
QList<AnthropicMessage> APIMessageConnector::anthropicMessages(
    const QString &prompt, const QList<APIChatMessage> &history)
{
    QList<AnthropicMessage> messages;
    for (const APIChatMessage &message : history) {
        if (message.role != APIChatRole::system)
            messages.append({rawValue(message.role), message.content});
    }
    messages.append({kUserRole, prompt});
    return messages;
}

// The assistant becomes "model" and system messages are dropped; all other roles are sent as the
// user.
QList<GoogleAIContent> APIMessageConnector::googleAIContents(
    const QString &prompt, const QList<APIChatMessage> &history)
{
    QList<GoogleAIContent> contents;
    for (const APIChatMessage &message : history) {
        if (message.role == APIChatRole::system)
            continue;
        contents.append(GoogleAIContent::text(
            message.role == APIChatRole::assistant ? QStringLiteral("model") : kUserRole, message.content));
    }
    contents.append(GoogleAIContent::text(kUserRole, prompt));
    return contents;
}

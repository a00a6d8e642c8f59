/*
 * Builds OpenAI-style chat and model-list requests and sends them through HttpExchange.
 * makeChatRequest prepares a request that the caller later hands to send. Both send and listModels
 * await HttpExchange::perform and then run validateResponse before the body is logged or decoded.
 * The API key, when set, goes into the Authorization header and is also handed to validation and
 * to quotedBody for the logged excerpt. m_chatgptAccountId is stored and exposed, but no request
 * built here sends it.
 */
#include "clients/OpenAIAPIClient.h"

#include "clients/APIError.h"
#include "clients/JsonReading.h"
#include "common/Logging.h"

COLLOQUIN_LOG(lcOpenAIAPIClient, "OpenAIAPIClient")

namespace {

// Passed to quotedBody as the length of the logged excerpt of a reply body.
constexpr qsizetype kLoggedCharacters = 500;

StatusRules openAIRules()
{
    return StatusRules {QLatin1String(APIError::kOpenAICompatibleLabel), false, true};
}

} // namespace

QUrl OpenAIAPIClient::defaultBaseURL()
{
    return QUrl(QStringLiteral("https://api.openai.com/v1"));
}

OpenAIAPIClient::OpenAIAPIClient(QUrl baseURL, std::optional<QString> apiKey,
    std::optional<QString> chatgptAccountId, QNetworkAccessManager *network, HttpTimeouts timeouts)
    : m_baseURL(std::move(baseURL))
    , m_apiKey(std::move(apiKey))
    , m_chatgptAccountId(std::move(chatgptAccountId))
    , m_network(network)
    , m_timeouts(timeouts)
{
}

HttpRequest OpenAIAPIClient::makeChatRequest(const OpenAIChatRequest &body) const
{
    HttpRequest request;
    // The endpoint is appended to whatever base was given, which is how a compatible server is
    // addressed.
    request.url = HttpExchange::appendingPathComponent(m_baseURL, QStringLiteral("chat/completions"));
    request.method = "POST";
    request.setHeader("Content-Type", "application/json");
    if (m_apiKey)
        request.setHeader("Authorization", "Bearer " + m_apiKey->toUtf8());
    // Encoding may throw JsonCodingError here, before anything is sent.
    request.body = body.toJson();
    // Chat requests use the send timeout; listModels uses the separate list timeout.
    request.timeout = m_timeouts.send;
    return request;
}

QCoro::Task<OpenAIChatResponse> OpenAIAPIClient::send(HttpRequest request) const
{
    const HttpResponse response = co_await HttpExchange::perform(m_network, std::move(request));
    // Runs on the raw response before the body is logged or decoded.
    validateResponse(response);
    const QString logged
        = HttpExchange::quotedBody(response.body, m_apiKey, kLoggedCharacters, QStringLiteral("(non-UTF8)"));
    qCDebug(lcOpenAIAPIClient, "OpenAI response body: %s", qUtf8Printable(logged));
    // A malformed body throws JsonCodingError here, so only a well-formed reply without content
    // reaches the check below.
    OpenAIChatResponse decoded = OpenAIChatResponse::fromJson(response.body);
    if (!decoded.firstContent())
        qCCritical(lcOpenAIAPIClient, "OpenAI response has nil content. Raw: %s", qUtf8Printable(logged));
    co_return decoded;
}

QCoro::Task<QList<ConnectorModel>> OpenAIAPIClient::listModels(ModelListing listing) const
{
    // Unlike the chat request, this one sets no method, body or Content-Type; only authorization
    // and the list timeout.
    HttpRequest request;
    request.url = HttpExchange::appendingPathComponent(m_baseURL, QStringLiteral("models"));
    if (m_apiKey)
        request.setHeader("Authorization", "Bearer " + m_apiKey->toUtf8());
    request.timeout = m_timeouts.list;
    const HttpResponse response = co_await HttpExchange::perform(m_network, std::move(request));
    validateResponse(response);

    using namespace JsonReading;
    const QJsonObject root = parseObject(response.body);
    QList<ConnectorModel> models;
    // The listing mode decides whether a missing "data" yields an empty list or throws.
    if (const auto data = modelEntries(root, QLatin1String("data"), listing)) {
        for (const QJsonObject &model : *data) {
            const QString id = requiredString(model, QLatin1String("id"));
            // The id serves as both the model id and its display name.
            models.append(ConnectorModel {id, id});
        }
    }
    co_return models;
}

void OpenAIAPIClient::validateResponse(const HttpResponse &response) const
{
    HttpExchange::validate(response, openAIRules(), m_apiKey);
}

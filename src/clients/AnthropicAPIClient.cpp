/*
 * Builds and sends the requests of Anthropic's Messages API and decodes their replies. A turn
 * takes two steps: makeMessageRequest fills an HttpRequest from the body and the fixed key,
 * version and base URL, then send performs it through the shared access manager. listModels
 * builds, performs and decodes in one call. Every reply passes validateResponse before decoding,
 * so an error status throws rather than yielding a partly decoded result.
 */
#include "clients/AnthropicAPIClient.h"

#include "clients/APIError.h"
#include "clients/JsonReading.h"

QUrl AnthropicAPIClient::defaultBaseURL()
{
    return QUrl(QStringLiteral("https://api.anthropic.com/v1"));
}

AnthropicAPIClient::AnthropicAPIClient(
    QString apiKey, QUrl baseURL, QString apiVersion, QNetworkAccessManager *network, HttpTimeouts timeouts)
    : m_apiKey(std::move(apiKey))
    , m_baseURL(std::move(baseURL))
    , m_apiVersion(std::move(apiVersion))
    , m_network(network)
    , m_timeouts(timeouts)
{
}

HttpRequest AnthropicAPIClient::makeMessageRequest(const AnthropicCreateMessageRequest &body) const
{
    HttpRequest request;
    request.url = HttpExchange::appendingPathComponent(m_baseURL, QStringLiteral("messages"));
    request.method = "POST";
    request.setHeader("Content-Type", "application/json");
    request.setHeader("x-api-key", m_apiKey.toUtf8());
    request.setHeader("anthropic-version", m_apiVersion.toUtf8());
    request.body = body.toJson();
    // A turn is bounded by the send timeout and a listing by the list timeout; both come from the
    // HttpTimeouts given at construction, or its defaults.
    request.timeout = m_timeouts.send;
    return request;
}

QCoro::Task<AnthropicMessageResponse> AnthropicAPIClient::send(HttpRequest request) const
{
    const HttpResponse response = co_await HttpExchange::perform(m_network, std::move(request));
    validateResponse(response);
    co_return AnthropicMessageResponse::fromJson(response.body);
}

QCoro::Task<QList<ConnectorModel>> AnthropicAPIClient::listModels(ModelListing listing) const
{
    HttpRequest request;
    request.url = HttpExchange::appendingPathComponent(m_baseURL, QStringLiteral("models"));
    request.setHeader("x-api-key", m_apiKey.toUtf8());
    request.setHeader("anthropic-version", m_apiVersion.toUtf8());
    request.timeout = m_timeouts.list;
    const HttpResponse response = co_await HttpExchange::perform(m_network, std::move(request));
    validateResponse(response);

    using namespace JsonReading;
    const QJsonObject root = parseObject(response.body);
    QList<ConnectorModel> models;
    // modelEntries decides what a missing or malformed "data" does under the listing mode; when it
    // yields nothing the result is an empty list, not an error.
    if (const auto data = modelEntries(root, QLatin1String("data"), listing)) {
        for (const QJsonObject &model : *data) {
            const QString id = requiredString(model, QLatin1String("id"));
            // An entry without "display_name" is named by its id, e.g. {"id":"m1"} becomes the
            // model m1 named m1.
            models.append(
                ConnectorModel {id, optionalString(model, QLatin1String("display_name")).value_or(id)});
        }
    }
    co_return models;
}

void AnthropicAPIClient::validateResponse(const HttpResponse &response) const
{
    HttpExchange::validate(
        response, StatusRules {QLatin1String(APIError::kClaudeLabel), false, true}, m_apiKey);
}

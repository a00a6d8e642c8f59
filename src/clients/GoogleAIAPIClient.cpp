/*
 * Builds requests from the stored base URL text, key and time-outs, sends them through
 * HttpExchange and checks each status before reading JSON. generateContent hands its request to
 * send, which decodes the body into a GoogleAIResponse, while listModels decodes the model list
 * itself.
 */
#include "clients/GoogleAIAPIClient.h"

#include "clients/APIError.h"
#include "clients/JsonReading.h"

namespace {

// Turns joined URL text into a QUrl and throws invalidURL with that text when it is empty,
// relative or invalid, so a bad base URL fails before any request is made.
QUrl parseOrThrow(const QString &text)
{
    const std::optional<QUrl> url = HttpExchange::parseURL(text);
    if (!url)
        throw APIError::invalidURL(text);
    return *url;
}

} // namespace

QString GoogleAIAPIClient::defaultBaseURL()
{
    return QStringLiteral("https://generativelanguage.googleapis.com/v1beta");
}

GoogleAIAPIClient::GoogleAIAPIClient(
    QString apiKey, QString baseURL, QNetworkAccessManager *network, HttpTimeouts timeouts)
    : m_apiKey(std::move(apiKey))
    , m_baseURL(std::move(baseURL))
    , m_network(network)
    , m_timeouts(timeouts)
{
}

QCoro::Task<GoogleAIResponse> GoogleAIAPIClient::generateContent(QString model,
    std::optional<QString> systemInstruction, QList<GoogleAIContent> contents, bool webSearch) const
{
    HttpRequest request;
    request.url
        = parseOrThrow(m_baseURL + QStringLiteral("/models/") + model + QStringLiteral(":generateContent"));
    request.method = "POST";
    request.setHeader("Content-Type", "application/json");
    request.setHeader("x-goog-api-key", m_apiKey.toUtf8());
    request.timeout = m_timeouts.send;
    request.body
        = GoogleAIGenerateContentRequest {std::move(contents), std::move(systemInstruction), webSearch}
              .toJson();
    co_return co_await send(std::move(request));
}

QCoro::Task<GoogleAIResponse> GoogleAIAPIClient::send(HttpRequest request) const
{
    const HttpResponse response = co_await HttpExchange::perform(m_network, std::move(request));
    // Validating first makes an error status surface as an APIError rather than as a failure to
    // decode the error body as a reply.
    validateResponse(response);
    co_return GoogleAIResponse::fromJson(response.body);
}

QCoro::Task<QList<ConnectorModel>> GoogleAIAPIClient::listModels(ModelListing listing) const
{
    HttpRequest request;
    request.url = parseOrThrow(m_baseURL + QStringLiteral("/models"));
    request.setHeader("x-goog-api-key", m_apiKey.toUtf8());
    request.timeout = m_timeouts.list;
    const HttpResponse response = co_await HttpExchange::perform(m_network, std::move(request));
    validateResponse(response);

    using namespace JsonReading;
    const QJsonObject root = parseObject(response.body);
    QList<ConnectorModel> models;
    if (const auto list = modelEntries(root, QLatin1String("models"), listing)) {
        for (const QJsonObject &model : *list) {
            // Strict listing throws on an entry without a name. Lenient listing goes on, and such
            // an entry, if it supports generateContent, gets an empty id and an empty display
            // name.
            const auto name = listing == ModelListing::strict
                ? std::optional<QString>(requiredString(model, QLatin1String("name")))
                : optionalString(model, QLatin1String("name"));
            const auto displayName = optionalString(model, QLatin1String("displayName"));
            const auto methods = optionalStringArray(model, QLatin1String("supportedGenerationMethods"));
            if (!methods || !methods->contains(QStringLiteral("generateContent")))
                continue;
            // QString::remove drops every occurrence, so "models/gemini-pro" becomes "gemini-pro";
            // without a display name, the id serves as one.
            const QString id = name.value_or(QString()).remove(QStringLiteral("models/"));
            models.append(ConnectorModel {id, displayName.value_or(id)});
        }
    }
    co_return models;
}

void GoogleAIAPIClient::validateResponse(const HttpResponse &response) const
{
    // The key is passed as the secret, so a quoted error body never echoes it.
    HttpExchange::validate(
        response, StatusRules {QLatin1String(APIError::kGeminiLabel), true, false}, m_apiKey);
}

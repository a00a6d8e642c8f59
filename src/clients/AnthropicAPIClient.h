#pragma once

#include "clients/AnthropicTypes.h"
#include "clients/HttpExchange.h"
#include "clients/ModelListing.h"
#include "model/ConnectorModel.h"

#include <QCoro/QCoroTask>
#include <QUrl>

class QNetworkAccessManager;

// The client of Anthropic's Messages API: one create-message request per turn, never
// streamed, and the model list. Fields fixed at creation; overlapping calls are safe.
class AnthropicAPIClient
{
public:
    static QUrl defaultBaseURL();
    static constexpr char kAPIVersion[] = "2023-06-01";

    AnthropicAPIClient(QString apiKey, QUrl baseURL, QString apiVersion, QNetworkAccessManager *network,
        HttpTimeouts timeouts = {});

    const QString &apiKey() const { return m_apiKey; }
    const QUrl &baseURL() const { return m_baseURL; }
    const QString &apiVersion() const { return m_apiVersion; }

    // POST <base>/messages with "Content-Type", "x-api-key" and "anthropic-version".
    HttpRequest makeMessageRequest(const AnthropicCreateMessageRequest &body) const;
    QCoro::Task<AnthropicMessageResponse> send(HttpRequest request) const;

    // GET <base>/models, one page only; the name is "display_name", else the id. An entry
    // without "id" throws; strictly, so does an answer without "data".
    QCoro::Task<QList<ConnectorModel>> listModels(ModelListing listing = ModelListing::lenient) const;

    // 401 is `unauthorized` for "Claude API"; 403 is an ordinary HTTP error; 429 reads
    // "Retry-After".
    void validateResponse(const HttpResponse &response) const;

private:
    QString m_apiKey;
    QUrl m_baseURL;
    QString m_apiVersion;
    QNetworkAccessManager *m_network;
    HttpTimeouts m_timeouts;
};

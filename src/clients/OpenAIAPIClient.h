#pragma once

#include "clients/HttpExchange.h"
#include "clients/ModelListing.h"
#include "clients/OpenAIChatTypes.h"
#include "model/ConnectorModel.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;

// The client of OpenAI's chat completions and model list, and of any server that speaks the
// same protocol. Its fields are fixed at creation; overlapping calls are safe. It holds no
// network state of its own: requests go through the access manager it is given, which must
// outlive it.
class OpenAIAPIClient
{
public:
    static QUrl defaultBaseURL();

    OpenAIAPIClient(QUrl baseURL, std::optional<QString> apiKey, std::optional<QString> chatgptAccountId,
        QNetworkAccessManager *network, HttpTimeouts timeouts = {});

    const QUrl &baseURL() const { return m_baseURL; }
    const std::optional<QString> &apiKey() const { return m_apiKey; }
    const std::optional<QString> &chatgptAccountId() const { return m_chatgptAccountId; }
    QNetworkAccessManager *network() const { return m_network; }
    const HttpTimeouts &timeouts() const { return m_timeouts; }

    // POST <base>/chat/completions with "Content-Type" and, only when there is a key,
    // "Authorization: Bearer <key>". Throws JsonCodingError when the body cannot be encoded.
    HttpRequest makeChatRequest(const OpenAIChatRequest &body) const;

    // Sends a prepared chat request and decodes the reply. A reply without content is
    // returned all the same (and logged).
    QCoro::Task<OpenAIChatResponse> send(HttpRequest request) const;

    // GET <base>/models: every model id in the server's order, id and display name alike.
    // Leniently an answer without "data" is an empty list; strictly it is no model list and
    // throws, as does an entry without its "id" in either case.
    QCoro::Task<QList<ConnectorModel>> listModels(ModelListing listing = ModelListing::lenient) const;

    // 401 is `unauthorized` for "OpenAI-compatible" whatever the server; 429 reads
    // "Retry-After".
    void validateResponse(const HttpResponse &response) const;

private:
    QUrl m_baseURL;
    std::optional<QString> m_apiKey;
    std::optional<QString> m_chatgptAccountId;
    QNetworkAccessManager *m_network;
    HttpTimeouts m_timeouts;
};

#pragma once

#include "clients/GoogleAITypes.h"
#include "clients/HttpExchange.h"
#include "clients/ModelListing.h"
#include "model/ConnectorModel.h"

#include <QCoro/QCoroTask>
#include <QString>

class QNetworkAccessManager;

// The client of Google's generative-language API (generateContent and the model list). The
// key travels only in the "x-goog-api-key" header, never in a URL. The base URL is text:
// request URLs are made by appending text to it.
class GoogleAIAPIClient
{
public:
    static QString defaultBaseURL();

    GoogleAIAPIClient(
        QString apiKey, QString baseURL, QNetworkAccessManager *network, HttpTimeouts timeouts = {});

    const QString &apiKey() const { return m_apiKey; }
    const QString &baseURL() const { return m_baseURL; }

    // POST <base>/models/<model>:generateContent, the model inserted as it is. Throws
    // `invalidURL` with the URL text when that text is no valid URL; nothing is sent then.
    QCoro::Task<GoogleAIResponse> generateContent(QString model, std::optional<QString> systemInstruction,
        QList<GoogleAIContent> contents, bool webSearch) const;
    QCoro::Task<GoogleAIResponse> send(HttpRequest request) const;

    // GET <base>/models, one page only; only models that support "generateContent", with
    // every "models/" removed from the name to make the id. Strictly, an answer without
    // "models" or an entry without "name" throws.
    QCoro::Task<QList<ConnectorModel>> listModels(ModelListing listing = ModelListing::lenient) const;

    // 401 and 403 are `unauthorized` for "Gemini API"; 429 never carries a retry time.
    void validateResponse(const HttpResponse &response) const;

private:
    QString m_apiKey;
    QString m_baseURL;
    QNetworkAccessManager *m_network;
    HttpTimeouts m_timeouts;
};

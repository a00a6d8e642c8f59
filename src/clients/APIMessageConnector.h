#pragma once

#include "clients/APIChatMessage.h"
#include "clients/APIMessageResult.h"
#include "clients/AnthropicAPIClient.h"
#include "clients/GoogleAIAPIClient.h"
#include "clients/HttpExchange.h"
#include "clients/MessageConnectorOptions.h"
#include "clients/OAuthTokenData.h"
#include "clients/OpenAIAPIClient.h"
#include "clients/OpenAIResponsesInputMessage.h"
#include "model/Connector.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

class ChatGPTAccountBackend;
class QNetworkAccessManager;
class SecretStore;

// Turns one prompt into one reply from the HTTP model API a connector record names, and lists
// that API's models. Made through `create`, which reads the connector's credentials from the
// secret store before the first request. Made fresh for each use and never shared between
// concurrent calls.
class APIMessageConnector
{
public:
    // Where the three public APIs live; tests point them at a local server.
    struct Endpoints
    {
        QUrl openAI = OpenAIAPIClient::defaultBaseURL();
        QUrl anthropic = AnthropicAPIClient::defaultBaseURL();
        QString googleAI = GoogleAIAPIClient::defaultBaseURL();
    };

    struct Dependencies
    {
        SecretStore *secrets = nullptr;
        QNetworkAccessManager *network = nullptr; // long-lived; outlives the connector
        // The account sign-in; without it the account path fails.
        ChatGPTAccountBackend *account = nullptr;
        Endpoints endpoints;
        HttpTimeouts timeouts;
    };

    // Reads the API key and the account token set stored under the connector's key reference,
    // then builds the client of its API type. Never throws for a missing credential.
    static QCoro::Task<std::unique_ptr<APIMessageConnector>> create(
        Connector connector, Dependencies dependencies);

    // A connector that uses `apiKey` as its only credential and reads nothing from the secret
    // store, for trying a key before it is saved anywhere.
    static std::unique_ptr<APIMessageConnector> withAPIKey(
        Connector connector, Dependencies dependencies, std::optional<QString> apiKey);

    const Connector &connector() const { return m_connector; }

    // Chooses the vendor operation by the API type; a connector without one fails with
    // `invalidResponse` ("Connector has no API type configured").
    QCoro::Task<APIMessageResult> send(QString prompt, std::optional<QString> systemPrompt,
        QList<APIChatMessage> history, QString model, MessageConnectorOptions options);
    QCoro::Task<APIMessageResult> sendOpenAI(QString prompt, std::optional<QString> systemPrompt,
        QList<APIChatMessage> history, QString model, MessageConnectorOptions options);
    QCoro::Task<APIMessageResult> sendAnthropic(QString prompt, std::optional<QString> systemPrompt,
        QList<APIChatMessage> history, QString model, MessageConnectorOptions options);
    QCoro::Task<APIMessageResult> sendGoogleAI(QString prompt, std::optional<QString> systemPrompt,
        QList<APIChatMessage> history, QString model, MessageConnectorOptions options);

    // The API's models. Failures of the public APIs are logged and give the built-in list of
    // the connector's command; an OpenAI-compatible server's failures are thrown.
    QCoro::Task<QList<ConnectorModel>> fetchModels();
    // The API's models with no fallback, for a connection test: a transport failure, an HTTP
    // error status or an answer that is not the kind's model list throws. The OpenAI kind
    // still keeps only its chat models, which may leave an empty list.
    QCoro::Task<QList<ConnectorModel>> fetchModelsStrictly();

    // Chat models only (by id prefix, without realtime, audio, instruct and search models),
    // sorted by id, larger first.
    static QList<ConnectorModel> filterOpenAIModels(const QList<ConnectorModel> &models);
    // The fixed model list of a ChatGPT account.
    static const QList<ConnectorModel> &chatGPTAccountModels();

    // The conversation in each wire format, ending with the prompt as the user's message.
    static QList<OpenAIChatMessage> openAIMessages(const QString &prompt,
        const std::optional<QString> &systemPrompt, const QList<APIChatMessage> &history);
    static QList<OpenAIResponsesInputMessage> responsesInput(
        const QString &prompt, const QList<APIChatMessage> &history);
    static QList<AnthropicMessage> anthropicMessages(
        const QString &prompt, const QList<APIChatMessage> &history);
    static QList<GoogleAIContent> googleAIContents(
        const QString &prompt, const QList<APIChatMessage> &history);

    bool usesChatGPTAccount() const;

private:
    APIMessageConnector(Connector connector, Dependencies dependencies, std::optional<QString> apiKey,
        std::optional<OAuthTokenData> token);

    std::optional<QString> storedCredential() const;
    std::optional<QString> accountId() const;
    // The client of the kind, built from the connector and its credentials (for an account,
    // the one holding the token of the last send); throws when they do not allow one.
    OpenAIAPIClient openAIClient() const;
    AnthropicAPIClient anthropicClient() const;
    GoogleAIAPIClient googleAIClient() const;
    std::optional<OpenAIAPIClient> buildOpenAIClient() const;

    Connector m_connector;
    Dependencies m_dependencies;
    std::optional<QString> m_apiKey;
    std::optional<OAuthTokenData> m_token;
    // Built with the access token the account gave for the last send, which may be fresher
    // than the stored one read at creation.
    std::optional<OpenAIAPIClient> m_accountClient;
};

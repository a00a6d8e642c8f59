#pragma once

#include "clients/ChatGPTAccountBackend.h"
#include "clients/ChatGPTAccountConfig.h"
#include "clients/CodexResponsesClient.h"
#include "clients/OAuthTokenData.h"
#include "clients/OAuthTokens.h"
#include "clients/PkceCodes.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QUrl>

#include <exception>
#include <memory>
#include <optional>

class Clock;
class KeychainStore;
class QNetworkAccessManager;
class UrlOpener;

// Signs a ChatGPT account in (OAuth 2.0 authorisation code with PKCE, through the user's
// browser and a loopback listener) and keeps its access token fresh.
//
// It is also what the API connector uses for an account: the valid token and the streamed
// responses exchange.
//
// One instance serves the whole application. It keeps no sign-in state between calls; the
// token set lives only in the secret store, and no token ever reaches a log.
class ChatGPTOAuthManager : public QObject, public ChatGPTAccountBackend
{
    Q_OBJECT

public:
    ChatGPTOAuthManager(ChatGPTAccountConfig config, QNetworkAccessManager &network, KeychainStore &keychain,
        UrlOpener &urlOpener, const Clock &clock, QObject *parent = nullptr);
    ~ChatGPTOAuthManager() override;

    const ChatGPTAccountConfig &config() const { return m_config; }

    // Opens the browser at the vendor's sign-in page and waits for it to come back to the
    // listener, then trades the code for tokens; only then does the browser get its page, which
    // says whether the sign-in went through. Stores nothing: the caller keeps the result
    // (see storedForm). Throws OAuthError, APIError for a failed token request, or
    // JsonCodingError for a token reply that does not decode.
    QCoro::Task<OAuthTokens> startOAuthFlow();

    // The whole sign-in for a connector: startOAuthFlow, then the token set saved in the secret
    // store under `keyRef` (see storedForm). Also throws KeychainError when it cannot be saved.
    QCoro::Task<> signIn(QString keyRef);

    // The access token stored under `keyRef`, refreshed and saved back first when it expires
    // within 60 seconds or has no expiry. Nothing when no token set is stored. Only one refresh
    // per reference runs at a time; callers arriving meanwhile get its result.
    // Throws OAuthError, APIError, JsonCodingError or KeychainError; a failed refresh leaves the stored set
    // as it was.
    QCoro::Task<std::optional<QString>> validAccessToken(QString keyRef) override;

    // The account backend's streamed reply for a client that carries the access token and the
    // account id.
    QCoro::Task<OpenAIChatResponse> streamCodexResponse(OpenAIAPIClient client, QString model,
        QList<OpenAIResponsesInputMessage> input, std::optional<QString> instructions,
        std::optional<double> temperature, bool webSearch) override;

    QCoro::Task<OAuthTokens> exchangeCode(QString code, QString verifier, QString redirectUri);
    QCoro::Task<OAuthTokens> refreshTokens(QString refreshToken);

    // The sign-in page's address, its query items in the order the vendor's client sends them.
    QUrl authorizeUrl(const PkceCodes &codes, const QString &redirectUri) const;

    // The form in which a fresh token set is stored: the expiry counted from now.
    OAuthTokenData storedForm(const OAuthTokens &tokens) const;

Q_SIGNALS:
    // Internal: wakes the callers waiting for a refresh of that reference.
    void refreshFinished(const QString &keyRef);

private:
    struct PendingRefresh
    {
        bool done = false;
        QString accessToken;
        std::exception_ptr error;
    };

    // The sign-in, storing the token set under `keyRef` when one is given.
    QCoro::Task<OAuthTokens> runSignIn(std::optional<QString> keyRef);
    // Transport failures throw APIError; any HTTP status is returned.
    QCoro::Task<HttpResponse> postForm(QList<QPair<QString, QString>> fields);
    OAuthTokens parseTokenResponse(const QByteArray &body) const;
    QCoro::Task<QString> refreshAndSave(QString keyRef, OAuthTokenData stored);

    ChatGPTAccountConfig m_config;
    CodexResponsesClient m_responses;
    QNetworkAccessManager &m_network;
    KeychainStore &m_keychain;
    UrlOpener &m_urlOpener;
    const Clock &m_clock;
    QHash<QString, std::shared_ptr<PendingRefresh>> m_refreshes;
    QHash<QString, quint64> m_refreshGeneration;
};

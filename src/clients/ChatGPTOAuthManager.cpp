/*
 * Runs a ChatGPT account's browser sign-in and keeps its stored access token current. runSignIn
 * makes PKCE codes, binds the loopback listener, opens the authorize URL, waits for the code,
 * trades it through exchangeCode and optionally saves it, answering the browser last.
 * validAccessToken loads the stored set and, near expiry, refreshes it through refreshAndSave.
 * Concurrent callers share one PendingRefresh per reference, and a per-reference generation makes
 * loads that overlap a refresh retry. Both token calls post a form through postForm, and
 * parseTokenResponse decodes the replies.
 */
#include "clients/ChatGPTOAuthManager.h"

#include "clients/APIError.h"
#include "clients/KeychainStore.h"
#include "clients/OAuthCallbackListener.h"
#include "clients/OAuthError.h"
#include "common/Clock.h"
#include "common/Logging.h"
#include "common/Text.h"
#include "platform/UrlOpener.h"

#include <QCoro/QCoroSignal>
#include <QUrlQuery>

COLLOQUIN_LOG(lcChatGPTOAuth, "ChatGPTOAuth")

namespace {

// Within this many seconds of its expiry a token is refreshed before use.
constexpr qint64 kRefreshMarginSeconds = 60;

} // namespace

ChatGPTOAuthManager::ChatGPTOAuthManager(ChatGPTAccountConfig config, QNetworkAccessManager &network,
    KeychainStore &keychain, UrlOpener &urlOpener, const Clock &clock, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_responses(m_config.responsesUrl, m_config.responsesTimeout)
    , m_network(network)
    , m_keychain(keychain)
    , m_urlOpener(urlOpener)
    , m_clock(clock)
{
}

ChatGPTOAuthManager::~ChatGPTOAuthManager() = default;

QUrl ChatGPTOAuthManager::authorizeUrl(const PkceCodes &codes, const QString &redirectUri) const
{
    QUrl url = m_config.authorizeUrl;
    QUrlQuery query;
    query.setQueryItems({
        {QStringLiteral("client_id"), m_config.clientId},
        {QStringLiteral("redirect_uri"), redirectUri},
        {QStringLiteral("response_type"), QStringLiteral("code")},
        {QStringLiteral("scope"), m_config.scopes},
        {QStringLiteral("code_challenge"), codes.challenge},
        {QStringLiteral("code_challenge_method"), QStringLiteral("S256")},
        {QStringLiteral("state"), codes.state},
        {QStringLiteral("codex_cli_simplified_flow"), QStringLiteral("true")},
        {QStringLiteral("id_token_add_organizations"), QStringLiteral("true")},
    });
    url.setQuery(query);
    return url;
}

QCoro::Task<OAuthTokens> ChatGPTOAuthManager::startOAuthFlow()
{
    co_return co_await runSignIn(std::nullopt);
}

QCoro::Task<> ChatGPTOAuthManager::signIn(QString keyRef)
{
    co_await runSignIn(std::move(keyRef));
}

QCoro::Task<OAuthTokens> ChatGPTOAuthManager::runSignIn(std::optional<QString> keyRef)
{
    const PkceCodes codes = PkceCodes::generate();
    // The check comes before any listening, so a bad authorize URL fails before a port is bound or
    // the browser is opened.
    if (!m_config.authorizeUrl.isValid() || m_config.authorizeUrl.isRelative()
        || m_config.authorizeUrl.host().isEmpty())
        throw OAuthError::invalidURL();

    // The listener is bound before the browser opens, so a quick redirect cannot miss it, and the
    // redirect URI names the port actually bound.
    OAuthCallbackListener listener(m_config.callbackPath, codes.state, m_config.callbackTimeout);
    listener.listen(m_config.callbackPort);
    const QString redirectUri = m_config.redirectUri(listener.port());

    // A browser that fails to open is only logged; the flow still waits for the callback rather
    // than failing here.
    if (!m_urlOpener.openUrl(authorizeUrl(codes, redirectUri)))
        qCWarning(lcChatGPTOAuth) << "The browser could not be opened for the sign-in";

    const QString code = co_await listener.waitForCode();

    // The browser waits for its page until the tokens are in (and kept), so that a failed
    // exchange or save is not shown there as a successful sign-in.
    OAuthTokens tokens;
    std::exception_ptr error;
    std::optional<QString> failure;
    // Any failure is held rather than thrown so the browser is answered first: an Error gives its
    // description for the page, any other exception an empty text.
    try {
        tokens = co_await exchangeCode(code, codes.verifier, redirectUri);
        if (keyRef)
            co_await m_keychain.saveOAuthToken(storedForm(tokens), *keyRef);
    } catch (const Error &caught) {
        error = std::current_exception();
        failure = caught.description();
    } catch (...) {
        error = std::current_exception();
        failure = QString();
    }
    // answerCallback runs on both paths before the rethrow, so the browser gets its page even when
    // the exchange or the save failed.
    listener.answerCallback(failure);
    if (error)
        std::rethrow_exception(error);
    co_return tokens;
}

QCoro::Task<OAuthTokens> ChatGPTOAuthManager::exchangeCode(
    QString code, QString verifier, QString redirectUri)
{
    QList<QPair<QString, QString>> fields;
    fields.append({QString::fromLatin1("grant_type"), QString::fromLatin1("authorization_code")});
    fields.append({QString::fromLatin1("client_id"), m_config.clientId});
    fields.append({QString::fromLatin1("code"), code});
    fields.append({QString::fromLatin1("redirect_uri"), redirectUri});
    fields.append({QString::fromLatin1("code_verifier"), verifier});
    const HttpResponse reply = co_await postForm(std::move(fields));
    // A reply without a status and one with a non-200 status throw different errors; the latter
    // carries the body text, or "Unknown error" when the body is not valid UTF-8.
    if (!reply.status)
        throw OAuthError::invalidResponse();
    if (*reply.status != 200)
        throw OAuthError::tokenExchangeFailed(
            *reply.status, Text::strictUtf8(reply.body).value_or(QStringLiteral("Unknown error")));
    co_return parseTokenResponse(reply.body);
}

QCoro::Task<OAuthTokens> ChatGPTOAuthManager::refreshTokens(QString refreshToken)
{
    QList<QPair<QString, QString>> fields;
    fields.append({QString::fromLatin1("grant_type"), QString::fromLatin1("refresh_token")});
    fields.append({QString::fromLatin1("client_id"), m_config.clientId});
    fields.append({QString::fromLatin1("refresh_token"), refreshToken});
    const HttpResponse reply = co_await postForm(std::move(fields));
    // Comparing the optional with 200 also fails when there is no status, so every outcome but
    // 200, a missing status included, becomes refreshFailed without the body.
    if (reply.status != 200)
        throw OAuthError::refreshFailed();
    co_return parseTokenResponse(reply.body);
}

QCoro::Task<std::optional<QString>> ChatGPTOAuthManager::validAccessToken(QString keyRef)
{
    for (;;) {
        std::shared_ptr<PendingRefresh> running = m_refreshes.value(keyRef);
        if (running) {
            // refreshFinished is emitted for every reference, so a waiter can wake for another
            // reference's refresh and loops until its own entry is done.
            while (!running->done)
                co_await qCoro(this, &ChatGPTOAuthManager::refreshFinished);
            if (running->error)
                std::rethrow_exception(running->error);
            // A copy: QCoro moves from an lvalue of another type than the result, and the
            // other callers still read this one.
            co_return std::optional<QString>(running->accessToken);
        }

        // Example: generation 3 is read, the load suspends, another caller's refresh finishes and
        // raises it to 4, so this caller loops instead of refreshing from the older set.
        const quint64 generation = m_refreshGeneration.value(keyRef);
        const std::optional<OAuthTokenData> stored = co_await m_keychain.loadOAuthToken(keyRef);
        // A refresh that started or finished while the set was loading makes it stale.
        if (m_refreshes.contains(keyRef) || m_refreshGeneration.value(keyRef) != generation)
            continue;
        if (!stored)
            co_return std::nullopt;
        // A token is used as it is only with an expiry more than 60 seconds ahead: expiring in 90
        // seconds it is returned, in 30 seconds or with no expiry it is refreshed.
        if (stored->expiresAt && *stored->expiresAt > m_clock.now().addSecs(kRefreshMarginSeconds))
            co_return stored->accessToken;
        if (!stored->refreshToken)
            throw OAuthError::noRefreshToken();

        const auto pending = std::make_shared<PendingRefresh>();
        // The entry is registered before the first await, so callers arriving during the refresh
        // join it instead of starting another.
        m_refreshes.insert(keyRef, pending);
        try {
            pending->accessToken = co_await refreshAndSave(keyRef, *stored);
        } catch (...) {
            pending->error = std::current_exception();
        }
        // done is set and the entry removed before the signal, so woken waiters read the result
        // and later callers load the newly saved set.
        pending->done = true;
        m_refreshes.remove(keyRef);
        ++m_refreshGeneration[keyRef];
        Q_EMIT refreshFinished(keyRef);
        if (pending->error)
            std::rethrow_exception(pending->error);
        co_return std::optional<QString>(pending->accessToken);
    }
}

QCoro::Task<QString> ChatGPTOAuthManager::refreshAndSave(QString keyRef, OAuthTokenData stored)
{
    const OAuthTokens fresh = co_await refreshTokens(*stored.refreshToken);
    OAuthTokenData updated;
    updated.accessToken = fresh.accessToken;
    // A reply without a new refresh token or account id keeps the stored one, so a refresh does
    // not drop a value that was stored.
    updated.refreshToken = fresh.refreshToken ? fresh.refreshToken : stored.refreshToken;
    // A reply without a lifetime leaves no expiry, so the next use refreshes again.
    if (fresh.expiresIn)
        updated.expiresAt = m_clock.now().addSecs(*fresh.expiresIn);
    updated.chatgptAccountId = fresh.chatgptAccountId ? fresh.chatgptAccountId : stored.chatgptAccountId;
    co_await m_keychain.saveOAuthToken(updated, keyRef);
    co_return updated.accessToken;
}

QCoro::Task<OpenAIChatResponse> ChatGPTOAuthManager::streamCodexResponse(OpenAIAPIClient client,
    QString model, QList<OpenAIResponsesInputMessage> input, std::optional<QString> instructions,
    std::optional<double> temperature, bool webSearch)
{
    OpenAIResponsesRequest body;
    body.model = std::move(model);
    body.input = std::move(input);
    body.instructions = std::move(instructions);
    body.temperature = temperature;
    body.webSearch = webSearch;
    co_return co_await m_responses.streamCodexResponse(std::move(client), std::move(body));
}

OAuthTokenData ChatGPTOAuthManager::storedForm(const OAuthTokens &tokens) const
{
    OAuthTokenData data;
    data.accessToken = tokens.accessToken;
    data.refreshToken = tokens.refreshToken;
    // Example: expires_in 3600 read at 12:00:00 is stored as an expiry of 13:00:00; without it no
    // expiry is stored and validAccessToken refreshes on the next use.
    if (tokens.expiresIn)
        data.expiresAt = m_clock.now().addSecs(*tokens.expiresIn);
    data.chatgptAccountId = tokens.chatgptAccountId;
    return data;
}

QCoro::Task<HttpResponse> ChatGPTOAuthManager::postForm(QList<QPair<QString, QString>> fields)
{
    // Every value is percent-encoded: codes and tokens are opaque and may hold '&', '+' or '='.
    HttpRequest request;
    request.url = m_config.tokenUrl;
    request.method = "POST";
    request.timeout = m_config.tokenRequestTimeout;
    request.setHeader("Content-Type", "application/x-www-form-urlencoded");
    for (const auto &[name, value] : fields) {
        if (!request.body.isEmpty())
            request.body.append('&');
        request.body.append(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value));
    }
    co_return co_await HttpExchange::perform(&m_network, std::move(request));
}

OAuthTokens ChatGPTOAuthManager::parseTokenResponse(const QByteArray &body) const
{
    OAuthTokens tokens = OAuthTokens::fromTokenResponse(body, m_config.authClaimKey);
    // A missing account id is only logged; the token set is still returned and may still be
    // stored.
    if (!tokens.chatgptAccountId)
        qCCritical(lcChatGPTOAuth) << "No chatgpt_account_id in id_token — Codex API calls may fail";
    return tokens;
}

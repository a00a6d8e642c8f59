/*
 * Fills the production values of the ChatGPT account config and builds the loopback redirect URI
 * from it.
 */
#include "clients/ChatGPTAccountConfig.h"

using namespace std::chrono_literals;

ChatGPTAccountConfig ChatGPTAccountConfig::standard()
{
    ChatGPTAccountConfig config;
    config.clientId = QStringLiteral("app_EMoamEEZ73f0CkXaXp7hrann");
    config.authorizeUrl = QUrl(QStringLiteral("https://auth.openai.com/oauth/authorize"));
    config.tokenUrl = QUrl(QStringLiteral("https://auth.openai.com/oauth/token"));
    config.scopes = QStringLiteral("openid profile email offline_access");
    config.callbackHost = QStringLiteral("localhost");
    config.callbackPort = 1455;
    config.callbackPath = QStringLiteral("/auth/callback");
    // The sign-in waits two minutes for the browser's callback, a token request one minute and a
    // streamed turn three.
    config.callbackTimeout = 120s;
    config.tokenRequestTimeout = 60s;
    config.responsesUrl = QUrl(QStringLiteral("https://chatgpt.com/backend-api/codex/responses"));
    config.responsesTimeout = 180s;
    config.authClaimKey = QStringLiteral("https://api.openai.com/auth");
    return config;
}

QString ChatGPTAccountConfig::redirectUri(quint16 port) const
{
    return QStringLiteral("http://") + callbackHost + QLatin1Char(':') + QString::number(port) + callbackPath;
}

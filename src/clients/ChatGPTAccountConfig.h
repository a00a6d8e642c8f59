#pragma once

#include <QString>
#include <QUrl>

#include <chrono>

// Where a ChatGPT account signs in and sends its turns. The one place that knows the vendor's
// hosts and the public client identifier; every account class takes a copy in its constructor
// so tests can point the whole flow at local servers.
struct ChatGPTAccountConfig
{
    // The public OAuth client of the codex command-line tool; the authorize parameters and the
    // responses headers below are the ones that client is registered for.
    QString clientId;
    QUrl authorizeUrl;
    QUrl tokenUrl;
    QString scopes;

    // The redirect URI is "http://" + host + ":" + the listener's port + path. Port 0 lets the
    // system choose (tests); the real flow needs the registered 1455.
    QString callbackHost;
    quint16 callbackPort = 0;
    QString callbackPath;
    std::chrono::milliseconds callbackTimeout {0};

    std::chrono::milliseconds tokenRequestTimeout {0};

    QUrl responsesUrl;
    std::chrono::milliseconds responsesTimeout {0};

    // The id token's claim that carries the account id.
    QString authClaimKey;

    static ChatGPTAccountConfig standard();

    QString redirectUri(quint16 port) const;
};

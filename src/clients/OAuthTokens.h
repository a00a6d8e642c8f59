#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The token set a code exchange or a refresh hands back. Only the secret store may keep it
// beyond the call; none of its fields is ever logged.
struct OAuthTokens
{
    QString accessToken;
    std::optional<QString> refreshToken;
    std::optional<qint64> expiresIn; // seconds from the moment of the response
    std::optional<QString> chatgptAccountId;

    // Decodes a token endpoint's JSON reply: "access_token" is required, "refresh_token",
    // "expires_in" and "id_token" are optional (null counts as absent) and every other key is
    // ignored. Throws JsonCodingError when the body is not such an object or a known key has the
    // wrong type; its text names the key, never a value.
    static OAuthTokens fromTokenResponse(const QByteArray &body, const QString &authClaimKey);

    // The "chatgpt_account_id" text inside the `authClaimKey` object of the id token's payload.
    // The signature and the other claims are not examined: the token comes straight from the
    // token endpoint over TLS, and the id is only a routing hint for the backend.
    static std::optional<QString> accountIdFromIdToken(const QString &idToken, const QString &authClaimKey);
};

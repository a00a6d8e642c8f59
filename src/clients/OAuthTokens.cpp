/*
 * Decodes a token endpoint's reply into OAuthTokens and, when the reply carries an id token, takes
 * the account id from that token's payload. fromTokenResponse reads the fixed keys through
 * JsonReading and passes the id token to accountIdFromIdToken. That function reports each of its
 * failures as no value instead of throwing: too few segments, bad base64, a payload that is not an
 * object, or a missing or non-text claim.
 */
#include "clients/OAuthTokens.h"

#include "clients/JsonReading.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

OAuthTokens OAuthTokens::fromTokenResponse(const QByteArray &body, const QString &authClaimKey)
{
    const QJsonObject object = JsonReading::parseObject(body);
    OAuthTokens tokens;
    tokens.accessToken = JsonReading::requiredString(object, QLatin1String("access_token"));
    tokens.refreshToken = JsonReading::optionalString(object, QLatin1String("refresh_token"));
    tokens.expiresIn = JsonReading::optionalInteger(object, QLatin1String("expires_in"));
    // An id token that yields no account id leaves chatgptAccountId empty while the rest of the
    // reply still decodes.
    if (const auto idToken = JsonReading::optionalString(object, QLatin1String("id_token")))
        tokens.chatgptAccountId = accountIdFromIdToken(*idToken, authClaimKey);
    return tokens;
}

std::optional<QString> OAuthTokens::accountIdFromIdToken(const QString &idToken, const QString &authClaimKey)
{
    // In "header.payload.signature" the payload is the second segment, and only that segment is
    // read.
    const QStringList segments = idToken.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (segments.size() < 2)
        return std::nullopt;

    // JWT segments are base64url without padding; accept either alphabet and restore the padding.
    QByteArray base64 = segments[1].toLatin1();
    base64.replace('-', '+').replace('_', '/');
    // A 22-character segment gets "==" and becomes 24 characters; a length leaving remainder 1
    // gets three '=' and then fails to decode below.
    while (base64.size() % 4 != 0)
        base64.append('=');
    // Aborting on errors makes a stray character fail the decoding instead of being skipped.
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QJsonDocument payload = QJsonDocument::fromJson(*decoded);
    if (!payload.isObject())
        return std::nullopt;
    // The claim object is looked up under the caller's key, not a fixed one.
    const QJsonValue claim = payload.object().value(authClaimKey);
    if (!claim.isObject())
        return std::nullopt;
    const QJsonValue accountId = claim.toObject().value(QLatin1String("chatgpt_account_id"));
    if (!accountId.isString())
        return std::nullopt;
    return accountId.toString();
}

#include "clients/OAuthTokens.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cmath>

namespace {

// Missing and null are absent; a value of another type fails the whole reply.
bool optionalString(const QJsonObject &object, QLatin1String key, std::optional<QString> &out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

bool optionalInteger(const QJsonObject &object, QLatin1String key, std::optional<qint64> &out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    // A fraction or a value past 2^53 is no integer of seconds.
    if (!std::isfinite(number) || std::trunc(number) != number || std::fabs(number) > 9007199254740992.0)
        return false;
    out = static_cast<qint64>(number);
    return true;
}

} // namespace

std::optional<OAuthTokens> OAuthTokens::fromTokenResponse(const QByteArray &body, const QString &authClaimKey)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    const QJsonValue access = object.value(QLatin1String("access_token"));
    if (!access.isString())
        return std::nullopt;

    OAuthTokens tokens;
    tokens.accessToken = access.toString();
    std::optional<QString> idToken;
    if (!optionalString(object, QLatin1String("refresh_token"), tokens.refreshToken)
        || !optionalInteger(object, QLatin1String("expires_in"), tokens.expiresIn)
        || !optionalString(object, QLatin1String("id_token"), idToken))
        return std::nullopt;
    if (idToken)
        tokens.chatgptAccountId = accountIdFromIdToken(*idToken, authClaimKey);
    return tokens;
}

std::optional<QString> OAuthTokens::accountIdFromIdToken(const QString &idToken, const QString &authClaimKey)
{
    const QStringList segments = idToken.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    if (segments.size() < 2)
        return std::nullopt;

    // JWT segments are base64url without padding; accept either alphabet and restore the padding.
    QByteArray base64 = segments[1].toLatin1();
    base64.replace('-', '+').replace('_', '/');
    while (base64.size() % 4 != 0)
        base64.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const QJsonDocument payload = QJsonDocument::fromJson(*decoded);
    if (!payload.isObject())
        return std::nullopt;
    const QJsonValue claim = payload.object().value(authClaimKey);
    if (!claim.isObject())
        return std::nullopt;
    const QJsonValue accountId = claim.toObject().value(QLatin1String("chatgpt_account_id"));
    if (!accountId.isString())
        return std::nullopt;
    return accountId.toString();
}

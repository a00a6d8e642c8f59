#include "clients/OAuthTokenData.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <cmath>

namespace {

const QDateTime &referenceDate()
{
    static const QDateTime date(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return date;
}

// A missing or null key is absent; a value of another type fails the whole record.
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

} // namespace

QByteArray OAuthTokenData::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1String("accessToken"), accessToken);
    if (refreshToken)
        object.insert(QLatin1String("refreshToken"), *refreshToken);
    if (expiresAt)
        object.insert(QLatin1String("expiresAt"), referenceDate().msecsTo(*expiresAt) / 1000.0);
    if (chatgptAccountId)
        object.insert(QLatin1String("chatgptAccountId"), *chatgptAccountId);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<OAuthTokenData> OAuthTokenData::fromJson(const QByteArray &json)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue access = object.value(QLatin1String("accessToken"));
    if (!access.isString())
        return std::nullopt;
    OAuthTokenData data;
    data.accessToken = access.toString();
    if (!optionalString(object, QLatin1String("refreshToken"), data.refreshToken)
        || !optionalString(object, QLatin1String("chatgptAccountId"), data.chatgptAccountId))
        return std::nullopt;
    const QJsonValue expires = object.value(QLatin1String("expiresAt"));
    if (!expires.isUndefined() && !expires.isNull()) {
        if (!expires.isDouble() || !std::isfinite(expires.toDouble()))
            return std::nullopt;
        data.expiresAt
            = referenceDate().addMSecs(static_cast<qint64>(std::llround(expires.toDouble() * 1000.0)));
    }
    return data;
}

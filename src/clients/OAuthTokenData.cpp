#include "clients/OAuthTokenData.h"

#include "clients/JsonCodingError.h"
#include "clients/JsonReading.h"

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
    // Read with the strict vendor-reply rules; any mismatch makes the stored record unreadable.
    try {
        const QJsonObject object = JsonReading::parseObject(json);
        OAuthTokenData data;
        data.accessToken = JsonReading::requiredString(object, QLatin1String("accessToken"));
        data.refreshToken = JsonReading::optionalString(object, QLatin1String("refreshToken"));
        data.chatgptAccountId = JsonReading::optionalString(object, QLatin1String("chatgptAccountId"));
        const QJsonValue expires = object.value(QLatin1String("expiresAt"));
        if (!expires.isUndefined() && !expires.isNull()) {
            if (!expires.isDouble() || !std::isfinite(expires.toDouble()))
                return std::nullopt;
            data.expiresAt
                = referenceDate().addMSecs(static_cast<qint64>(std::llround(expires.toDouble() * 1000.0)));
        }
        return data;
    } catch (const JsonCodingError &) {
        return std::nullopt;
    }
}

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

// Expiries are kept to whole milliseconds that a double holds exactly (about ±285,000 years
// around the reference date), so every expiry written reads back as the same instant and
// every expiry read is written back as the number it was.
constexpr double kMaxExpiryMsecs = 9007199254740992.0; // 2^53

// The instant `seconds` after the reference date; nothing when it is not finite or lies
// outside the range above.
std::optional<QDateTime> expiryFromSeconds(double seconds)
{
    const double msecs = seconds * 1000.0;
    if (!std::isfinite(msecs) || std::fabs(msecs) > kMaxExpiryMsecs)
        return std::nullopt;
    const QDateTime date = referenceDate().addMSecs(static_cast<qint64>(std::llround(msecs)));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// The stored number for `date`; nothing when it cannot be written so that it reads back.
std::optional<double> secondsFromExpiry(const QDateTime &date)
{
    if (!date.isValid())
        return std::nullopt;
    const qint64 msecs = referenceDate().msecsTo(date);
    if (std::fabs(static_cast<double>(msecs)) > kMaxExpiryMsecs)
        return std::nullopt;
    return static_cast<double>(msecs) / 1000.0;
}

} // namespace

QByteArray OAuthTokenData::toJson() const
{
    QJsonObject object;
    object.insert(QLatin1String("accessToken"), accessToken);
    if (refreshToken)
        object.insert(QLatin1String("refreshToken"), *refreshToken);
    // An expiry that cannot be stored faithfully is left out: the token then counts as
    // expired and is refreshed before its next use.
    if (const auto seconds = expiresAt ? secondsFromExpiry(*expiresAt) : std::nullopt)
        object.insert(QLatin1String("expiresAt"), *seconds);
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
            if (!expires.isDouble())
                return std::nullopt;
            // A number beyond any real date is no known expiry: the token is refreshed before
            // use, and the number is not written back.
            data.expiresAt = expiryFromSeconds(expires.toDouble());
        }
        return data;
    } catch (const JsonCodingError &) {
        return std::nullopt;
    }
}

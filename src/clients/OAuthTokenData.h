#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// The token set of a signed-in ChatGPT account, stored as one compact JSON object.
// "expiresAt" is written as seconds (with fraction) since 2001-01-01 00:00:00 UTC, the form
// the stored items have always used; absent fields are left out, never written as null.
struct OAuthTokenData
{
    QString accessToken;
    std::optional<QString> refreshToken;
    std::optional<QDateTime> expiresAt;
    std::optional<QString> chatgptAccountId;

    QByteArray toJson() const;
    // Nothing when the bytes are not such an object: not JSON, "accessToken" missing or not
    // text, or a known key holding another type. Unknown keys are ignored. An "expiresAt" number
    // that is not finite or lies beyond about 285,000 years from 2001 reads as no expiry.
    static std::optional<OAuthTokenData> fromJson(const QByteArray &json);

    bool operator==(const OAuthTokenData &) const = default;
};

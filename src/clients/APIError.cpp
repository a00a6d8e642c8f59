/*
 * Builds the two error cases that carry more than text and turns every case into its user-facing
 * text. A rate limit shows its retry time only when that time converts to whole seconds; otherwise
 * the text is just "Rate limited".
 */
#include "clients/APIError.h"

#include <cmath>

// The status code is kept beside the body, so the text reads "HTTP 429: " followed by the body.
APIError APIError::httpError(qint64 statusCode, QString body)
{
    APIError error(Kind::HttpError, std::move(body));
    error.m_statusCode = statusCode;
    return error;
}

// A rate limit has no text payload; the retry time, when given, is all its description uses.
APIError APIError::rateLimited(std::optional<double> retryAfter)
{
    APIError error(Kind::RateLimited, QString());
    error.m_retryAfter = retryAfter;
    return error;
}

namespace {

// Whole seconds toward zero. A value that is not finite or does not fit 64 bits cannot be shown
// as a number of seconds, so the text then reads as if there were no retry time.
std::optional<qint64> wholeSeconds(std::optional<double> seconds)
{
    if (!seconds || !std::isfinite(*seconds))
        return std::nullopt;
    // Truncation goes toward zero: 2.9 gives 2 and "Retry after 2s", and -0.5 gives 0 and "Retry
    // after 0s".
    const double truncated = std::trunc(*seconds);
    if (truncated >= 9223372036854775808.0 || truncated < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<qint64>(truncated);
}

} // namespace

QString APIError::description() const
{
    switch (m_kind) {
    case Kind::InvalidURL:
        return QStringLiteral("Invalid URL: ") + m_text;
    case Kind::HttpError:
        return QStringLiteral("HTTP ") + QString::number(m_statusCode) + QStringLiteral(": ") + m_text;
    case Kind::Unauthorized:
        return m_text + QStringLiteral(": Invalid API key or unauthorized");
    case Kind::RateLimited:
        if (const auto seconds = wholeSeconds(m_retryAfter))
            return QStringLiteral("Rate limited. Retry after ") + QString::number(*seconds)
                + QStringLiteral("s");
        return QStringLiteral("Rate limited");
    case Kind::InvalidResponse:
        return QStringLiteral("Invalid response: ") + m_text;
    case Kind::StreamingError:
        return QStringLiteral("Streaming error: ") + m_text;
    case Kind::NoAPIKey:
        return QStringLiteral("No API key configured for ") + m_text;
    case Kind::ConnectionFailed:
        return QStringLiteral("Connection failed: ") + m_text;
    case Kind::Timeout:
        return QStringLiteral("Request timed out");
    }
    // Reached only when the kind holds a value outside the enumerators, since every listed case
    // returns.
    return QString();
}

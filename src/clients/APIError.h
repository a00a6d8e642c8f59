#pragma once

#include "common/Error.h"

#include <QString>

#include <optional>

// The failure of every HTTP model-API component. Each case carries what its text needs;
// `description()` is the user-facing text.
class APIError : public Error
{
public:
    enum class Kind {
        InvalidURL,
        HttpError,
        Unauthorized,
        RateLimited,
        InvalidResponse,
        StreamingError,
        NoAPIKey,
        ConnectionFailed,
        Timeout,
    };

    static APIError invalidURL(QString text) { return APIError(Kind::InvalidURL, std::move(text)); }
    static APIError httpError(qint64 statusCode, QString body);
    static APIError unauthorized(QString connector)
    {
        return APIError(Kind::Unauthorized, std::move(connector));
    }
    static APIError rateLimited(std::optional<double> retryAfter);
    static APIError invalidResponse(QString text) { return APIError(Kind::InvalidResponse, std::move(text)); }
    static APIError streamingError(QString text) { return APIError(Kind::StreamingError, std::move(text)); }
    static APIError noAPIKey(QString connector) { return APIError(Kind::NoAPIKey, std::move(connector)); }
    static APIError connectionFailed(QString text)
    {
        return APIError(Kind::ConnectionFailed, std::move(text));
    }
    static APIError timeout() { return APIError(Kind::Timeout, QString()); }

    Kind kind() const { return m_kind; }
    // The text payload: the URL, body, connector label or message, depending on the case.
    const QString &text() const { return m_text; }
    qint64 statusCode() const { return m_statusCode; }
    std::optional<double> retryAfter() const { return m_retryAfter; }

    QString description() const override;

    // Connector labels used in `unauthorized` and `noAPIKey`.
    static constexpr char kClaudeLabel[] = "Claude API";
    static constexpr char kGeminiLabel[] = "Gemini API";
    static constexpr char kOpenAICompatibleLabel[] = "OpenAI-compatible";

private:
    APIError(Kind kind, QString text)
        : m_kind(kind)
        , m_text(std::move(text))
    {
    }

    Kind m_kind;
    QString m_text;
    qint64 m_statusCode = 0;
    std::optional<double> m_retryAfter;
};

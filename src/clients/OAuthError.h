/*
 * Declares the sign-in error type: a kind plus optional free text and an HTTP status. It is
 * created only through the static factories, since the constructor is private. Callers branch on
 * kind(), and description() turns the error into user text.
 */
#pragma once

#include "common/Error.h"

#include <QString>

// The failures of the ChatGPT-account sign-in and of its token requests.
class OAuthError : public Error
{
public:
    // Kinds that carry text are rendered as a fixed prefix plus that text; the other kinds have a
    // fixed message and ignore the text field.
    enum class Kind {
        AuthorizationFailed,
        ListenerFailed,
        TokenExchangeFailed,
        InvalidURL,
        InvalidCallback,
        StateMismatch,
        Timeout,
        InvalidResponse,
        RefreshFailed,
        NoRefreshToken,
    };

    static OAuthError authorizationFailed(QString message)
    {
        return OAuthError(Kind::AuthorizationFailed, std::move(message));
    }
    static OAuthError listenerFailed(QString message)
    {
        return OAuthError(Kind::ListenerFailed, std::move(message));
    }
    static OAuthError tokenExchangeFailed(int status, QString body);
    static OAuthError invalidURL() { return OAuthError(Kind::InvalidURL); }
    static OAuthError invalidCallback() { return OAuthError(Kind::InvalidCallback); }
    static OAuthError stateMismatch() { return OAuthError(Kind::StateMismatch); }
    static OAuthError timeout() { return OAuthError(Kind::Timeout); }
    static OAuthError invalidResponse() { return OAuthError(Kind::InvalidResponse); }
    static OAuthError refreshFailed() { return OAuthError(Kind::RefreshFailed); }
    static OAuthError noRefreshToken() { return OAuthError(Kind::NoRefreshToken); }

    Kind kind() const { return m_kind; }
    // The message of authorizationFailed and listenerFailed, the body of tokenExchangeFailed.
    const QString &text() const { return m_text; }
    // Set only by tokenExchangeFailed; 0 otherwise.
    int status() const { return m_status; }

    QString description() const override;

private:
    // Text defaults to empty, which the factories for text-free kinds rely on.
    explicit OAuthError(Kind kind, QString text = QString())
        : m_kind(kind)
        , m_text(std::move(text))
    {
    }

    Kind m_kind;
    QString m_text;
    int m_status = 0;
};

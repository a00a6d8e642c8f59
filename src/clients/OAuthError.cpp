/*
 * Builds the token-exchange error, the only kind that has a status, and renders every kind as one
 * line of user text.
 */
#include "clients/OAuthError.h"

OAuthError OAuthError::tokenExchangeFailed(int status, QString body)
{
    // The reply body goes into the shared text field; status stays 0 for every other kind.
    OAuthError error(Kind::TokenExchangeFailed, std::move(body));
    error.m_status = status;
    return error;
}

QString OAuthError::description() const
{
    switch (m_kind) {
    case Kind::AuthorizationFailed:
        return QStringLiteral("Authorization failed: ") + m_text;
    case Kind::ListenerFailed:
        return QStringLiteral("Listener failed: ") + m_text;
    case Kind::TokenExchangeFailed:
        // Example: status 401 with body "bad" reads "Token exchange failed (401): bad".
        return QStringLiteral("Token exchange failed (") + QString::number(m_status) + QStringLiteral("): ")
            + m_text;
    case Kind::InvalidURL:
        return QStringLiteral("Invalid OAuth URL");
    case Kind::InvalidCallback:
        return QStringLiteral("Invalid OAuth callback");
    case Kind::StateMismatch:
        return QStringLiteral("OAuth state mismatch");
    case Kind::Timeout:
        return QStringLiteral("OAuth flow timed out (120s)");
    case Kind::InvalidResponse:
        return QStringLiteral("Invalid token response");
    case Kind::RefreshFailed:
        return QStringLiteral("Token refresh failed");
    case Kind::NoRefreshToken:
        return QStringLiteral("No refresh token available");
    }
    // Reached only for a value outside the enumerators, which gives empty text.
    return QString();
}

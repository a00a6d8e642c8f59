/*
 * Builds the user-facing text from the stored status, adding the Secret Service hint only for that
 * kind.
 */
#include "clients/KeychainError.h"

QString KeychainError::description() const
{
    QString text
        = QStringLiteral("Keychain save failed (status: ") + QString::number(m_status) + QLatin1Char(')');
    if (m_kind == Kind::SecretServiceUnavailable)
        text += QStringLiteral(": no Secret Service is running, so nothing was saved");
    return text;
}

#include "platform/SecretStoreError.h"

// When unavailable, the code and message are not shown; otherwise both appear in the text.
QString SecretStoreError::description() const
{
    if (m_unavailable)
        return QStringLiteral("No Secret Service is running; nothing was saved");
    return QStringLiteral("Secret store write failed (status: ") + QString::number(m_code)
        + QStringLiteral("): ") + m_message;
}

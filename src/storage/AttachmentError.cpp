/*
 * Builds a readable message from the failed step, the path and the system's reason; a value
 * outside the three kinds gives the bare reason.
 */
#include "storage/AttachmentError.h"

QString AttachmentError::description() const
{
    switch (m_kind) {
    case Kind::Copy:
        return QStringLiteral("Could not copy the file \"%1\": %2").arg(m_path, m_reason);
    case Kind::Write:
        return QStringLiteral("Could not write the file \"%1\": %2").arg(m_path, m_reason);
    case Kind::Attributes:
        return QStringLiteral("Could not read the attributes of \"%1\": %2").arg(m_path, m_reason);
    }
    return m_reason;
}

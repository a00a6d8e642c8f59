/*
 * Prefixes the SQLite message with the failed step, such as "Failed to prepare statement: "; a
 * value outside the four kinds returns the bare message.
 */
#include "storage/DatabaseError.h"

QString DatabaseError::description() const
{
    switch (m_kind) {
    case Kind::OpenFailed:
        return QStringLiteral("Failed to open database: ") + m_message;
    case Kind::PrepareFailed:
        return QStringLiteral("Failed to prepare statement: ") + m_message;
    case Kind::ExecuteFailed:
        return QStringLiteral("Failed to execute statement: ") + m_message;
    case Kind::BindFailed:
        return QStringLiteral("Failed to bind parameter: ") + m_message;
    }
    return m_message;
}

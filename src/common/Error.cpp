/*
 * Bridges Error's user-facing description to std::exception's what() and back.
 */
#include "common/Error.h"

const char *Error::what() const noexcept
{
    try {
        // Kept in m_what so the returned pointer outlives this call; a throw while encoding falls
        // back to a fixed text.
        m_what = description().toUtf8();
        return m_what.constData();
    } catch (...) {
        return "Error";
    }
}

QString Error::describe(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const Error *>(&error))
        return own->description();
    return QString::fromUtf8(error.what());
}

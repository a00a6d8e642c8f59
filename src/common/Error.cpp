#include "common/Error.h"

const char *Error::what() const noexcept
{
    try {
        m_what = description().toUtf8();
        return m_what.constData();
    } catch (...) {
        return "Error";
    }
}

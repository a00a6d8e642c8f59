#pragma once

#include "common/Error.h"

#include <QString>

#include <exception>

// The text the engine logs and shows for a failed turn or model call: an Error's own
// description, else what the exception says.
inline QString describeError(const std::exception &error)
{
    if (const auto *own = dynamic_cast<const Error *>(&error))
        return own->description();
    return QString::fromUtf8(error.what());
}

inline QString unknownErrorText()
{
    return QStringLiteral("Unknown error");
}

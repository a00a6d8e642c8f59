#pragma once

#include <QString>

#include <optional>

// One server-sent event: the name from its block's "event:" line, if any, and its "data:"
// values joined with "\n".
struct SSEEvent
{
    std::optional<QString> event;
    QString data;

    bool operator==(const SSEEvent &) const = default;
};

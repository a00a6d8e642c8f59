#pragma once

#include <QString>

#include <optional>

// The reply of one API call: its text (possibly empty) and the token usage when the vendor
// reported one.
struct APIMessageResult
{
    struct Usage
    {
        qint64 inputTokens = 0;
        qint64 outputTokens = 0;
        bool operator==(const Usage &) const = default;
    };

    QString content;
    std::optional<Usage> usage;
};

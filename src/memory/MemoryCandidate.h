#pragma once

#include "model/MemoryCategory.h"

#include <QString>

#include <optional>

// One entry of a reply's memories block, before it is saved.
struct MemoryCandidate
{
    MemoryCategory category = MemoryCategory::Preference;
    QString content; // as written, cut to 200 characters
    // The subject as the model named it, trimmed; absent when missing or blank.
    std::optional<QString> about;
    // The resolved subject ("user" or a session member's id). Always absent as parsed; the
    // runner fills it from `about` before saving.
    std::optional<QString> aboutAgentId;

    bool operator==(const MemoryCandidate &) const = default;
};

#pragma once

#include <QString>

#include <optional>

// One emoji that one participant put on one message: an agent's, or the user's when there is
// no agent. `emoji` is normally a ReactionEmoji raw value but is stored as given.
struct Reaction
{
    QString id;
    QString messageId;
    std::optional<QString> agentId;
    QString emoji;
    QString createdAt; // ISO-8601 UTC, whole seconds, "Z"

    bool operator==(const Reaction &) const = default;
};

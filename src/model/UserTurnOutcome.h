#pragma once

#include <QString>

#include <optional>

// What one user message came to when its routed turn ended, beyond the messages reported: the
// two ways a turn can end with nothing for the user to see.
struct UserTurnOutcome
{
    // The user's message could not be stored: why. Nothing was reported and no agent ran.
    std::optional<QString> notStored;
    // Routing failed and the turn then showed no agent message and no error notice: the last
    // routing attempt's error.
    std::optional<QString> routingFailure;

    bool operator==(const UserTurnOutcome &) const = default;
};

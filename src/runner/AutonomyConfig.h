#pragma once

#include "model/SpeakUrgency.h"
#include "model/Traits.h"

#include <optional>

// How eagerly an agent of a given role reacts and speaks on its own.
struct AutonomyConfig
{
    // Chance used by the random draws of the reaction engine and the autonomous speaker.
    double speakProbability = 0.3;
    // The lowest urgency with which the agent may speak on its own.
    SpeakUrgency minUrgencyToSpeak = SpeakUrgency::medium;
    // React to every message without a random draw.
    bool reactAlways = false;

    bool operator==(const AutonomyConfig &) const = default;

    // The fixed profile of each role.
    static AutonomyConfig forRole(RoleTrait role);
    // For an agent without a role: the same values as a supporter.
    static AutonomyConfig defaultProfile() { return {}; }
    static AutonomyConfig forRole(std::optional<RoleTrait> role)
    {
        return role ? forRole(*role) : defaultProfile();
    }
};

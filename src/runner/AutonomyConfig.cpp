/*
 * Maps each role to its fixed speaking profile; a role value not listed in the switch falls back
 * to the default profile.
 */
#include "runner/AutonomyConfig.h"

AutonomyConfig AutonomyConfig::forRole(RoleTrait role)
{
    switch (role) {
    case RoleTrait::leader:
        return {0.7, SpeakUrgency::low, true};
    case RoleTrait::supporter:
        return {0.3, SpeakUrgency::medium, false};
    case RoleTrait::challenger:
        return {0.5, SpeakUrgency::low, true};
    case RoleTrait::observer:
        return {0.15, SpeakUrgency::high, false};
    }
    return defaultProfile();
}

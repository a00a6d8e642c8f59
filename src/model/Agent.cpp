/*
 * Resolves the persona name to show, preferring a known preset's label, and picks a roster's first
 * flagged facilitator, or nothing.
 */
#include "model/Agent.h"

#include "model/PersonaPresets.h"

QString Agent::personaDisplayName() const
{
    if (presetId) {
        if (const auto preset = PersonaPresets::find(*presetId))
            return preset->label;
    }
    return personaName;
}

std::optional<Agent> facilitatorOf(const QList<Agent> &roster)
{
    for (const Agent &agent : roster) {
        if (agent.isFacilitator)
            return agent;
    }
    return std::nullopt;
}

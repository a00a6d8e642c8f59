/*
 * Shows the preset's label when the agent's preset id resolves, else its own persona name.
 */
#include "storage/Agent.h"

#include "runner/PersonaPresets.h"

QString Agent::personaDisplayName() const
{
    if (presetId) {
        if (const auto preset = PersonaPresets::find(*presetId))
            return preset->label;
    }
    return personaName;
}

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

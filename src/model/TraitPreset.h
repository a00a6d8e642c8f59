#pragma once

#include "model/TraitSelection.h"

#include <QString>

// One entry of the persona catalogue. Applying it sets an agent's presetId (id), traits,
// persona text (persona) and persona name (label).
struct TraitPreset
{
    QString id;
    QString category;
    QString label;
    QString description;
    TraitSelection traits;
    QString persona;

    bool operator==(const TraitPreset &) const = default;
};

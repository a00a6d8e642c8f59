#pragma once

#include "model/TraitPreset.h"

#include <QList>
#include <QStringList>

#include <optional>

// The fixed catalogue of persona presets offered when an agent is created or edited.
// Categories, labels and descriptions are translated once, with the locale current at first
// use; ids, traits and persona texts are never translated.
namespace PersonaPresets {

// The six categories in display order.
const QStringList &categories();

// Every preset in display order; presets of one category are contiguous.
const QList<TraitPreset> &all();

// The first preset with exactly this id; nothing when none has it.
std::optional<TraitPreset> find(const QString &id);

} // namespace PersonaPresets

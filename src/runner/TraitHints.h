#pragma once

#include "model/TraitSelection.h"

#include <QHash>
#include <QString>

#include <optional>

// The English sentence each trait value adds to an agent's "## Behavioral Traits" prompt
// section, and the trait summaries used inside the system prompt.
namespace TraitHints {

// Keyed by raw value ("humorous" for the humor energy); built once, read-only afterwards.
const QHash<QString, QString> &all();
std::optional<QString> hint(const QString &rawValue);

// The sentences of the set traits in field order, one per line; empty when nothing is set.
QString hintLines(const TraitSelection &traits);

// "Tone:frank, Role:leader" style; "(not set)" when nothing is set.
QString labeledSummary(const TraitSelection &traits);

} // namespace TraitHints

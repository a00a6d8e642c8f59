#pragma once

#include "model/SessionSettingsPreset.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The five session settings presets, the short labels of the keys they touch, and the
// operations that compare a session's overrides with them. Tables are built once, with the
// locale current at first use.
namespace SessionSettingsPresets {

// In display order, which is also the order `matchingPresetId` tries them.
const QList<SessionSettingsPreset> &all();
std::optional<SessionSettingsPreset> find(const QString &id);

// Key → short label, for the keys the presets touch.
const QHash<QString, QString> &shortLabels();

// Every key at least one preset sets.
const QSet<QString> &presetOverrideKeys();
// The entries of `overrides` whose key a preset can set; values are not looked at.
QHash<QString, QString> presetRelevantOverrides(const QHash<QString, QString> &overrides);
// The first preset whose map equals the relevant overrides exactly; "standard" when there are
// none; nothing when no preset matches.
std::optional<QString> matchingPresetId(const QHash<QString, QString> &overrides);

// A setting value as the wizard's summary shows it ("2500 chars", "1.5s", "3 min", ...).
QString formatSettingValue(const QString &key, const QString &value);

} // namespace SessionSettingsPresets

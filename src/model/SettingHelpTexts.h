#pragma once

#include <QHash>
#include <QString>

#include <optional>

// The Japanese help text of each settings key, shown by the help buttons of the settings
// screens. The texts are shown as they stand; a key without an entry gets no help button.
namespace SettingHelpTexts {

// Key → help text, built once.
const QHash<QString, QString> &all();

// Nothing for a key without a help text.
std::optional<QString> find(const QString &key);

} // namespace SettingHelpTexts

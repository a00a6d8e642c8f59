#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The 28 built-in default settings; every value is text.
namespace DefaultSettings {

// The pairs in their defined order.
const QList<std::pair<QString, QString>> &pairs();

// Key → default, built once.
const QHash<QString, QString> &all();

std::optional<QString> value(const QString &key);

} // namespace DefaultSettings

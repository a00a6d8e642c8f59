#pragma once

#include <QLocale>
#include <QStringList>

// The fixed lists of default agent names that new agents draw from: thirty names, in katakana
// or in English, in the same (not alphabetical) order. Callers draw from them; nothing here
// filters or shuffles.
namespace AgentNamePool {

const QStringList &japanese();
const QStringList &english();

// The Japanese list when the locale's language code is exactly "ja", the English one otherwise.
const QStringList &forLocale(const QLocale &locale);

} // namespace AgentNamePool

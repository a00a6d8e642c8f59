#pragma once

#include <QLocale>
#include <QStringList>

class SystemLanguage;

// The fixed lists of default agent names that new agents draw from: thirty names, in katakana
// or in English, in the same (not alphabetical) order. Callers draw from them; nothing here
// filters or shuffles.
namespace AgentNamePool {

const QStringList &japanese();
const QStringList &english();

// The Japanese list when the locale's language code is exactly "ja", the English one otherwise.
const QStringList &forLocale(const QLocale &locale);

// The locale that chooses the pool for the user: the language of the first preferred language
// (LANGUAGE, LC_ALL, LC_MESSAGES, LANG; "C" and "POSIX" count as English). The onboarding and the
// agent creation wizard both draw with it, so they offer names of one language.
QLocale localeFor(const SystemLanguage &language);

} // namespace AgentNamePool

#pragma once

#include <QString>
#include <QStringList>

class AppLanguagePreferences;
class QCoreApplication;
class SettingsRepository;

// The interface language: the "ui.language" setting ("system", "ja", "en"), the application's
// own language list that carries the choice to the next start, and the start-time use of that
// list. No widgets.
namespace InterfaceLanguage {

inline constexpr char kSettingKey[] = "ui.language";

// The system's preferred languages, first first (LANGUAGE, LC_ALL, LC_MESSAGES, LANG).
QStringList systemLanguages();

// A concrete code for a "ui.language" value: any value but exactly "system" is returned as it
// is; "system" is "ja" when the first system language begins with "ja", else "en" (also for
// none, "C" and "POSIX").
QString resolveSystemLanguage(const QString &value, const QStringList &systemLanguages);

// Once per start: reads "ui.language" (missing or unreadable: "system"); when it is not empty,
// resolves it and writes the list holding only that code, unless the list already starts with
// it.
void applyLanguageSetting(const SettingsRepository &settings, AppLanguagePreferences &preferences,
    const QStringList &systemLanguages);

// What useLanguageList did.
struct Applied
{
    QString code; // empty: the list was empty and nothing changed
    bool qtTranslations = false; // Qt's own texts were loaded
    bool appTranslations = false; // ours were
};

// Makes the list's first code the interface language: the default locale becomes that
// language in the system's territory, and the translators of Qt's own texts
// (`qtTranslationsFolder`/qtbase_<code>.qm) and of ours (:/i18n/colloquin_<code>.qm) are
// installed on `app` when their files load.
Applied useLanguageList(
    const QStringList &languages, const QString &qtTranslationsFolder, QCoreApplication &app);

// The start-time hook: applyLanguageSetting, then useLanguageList on the list it left, with the
// system's languages, the default list file and Qt's translations folder.
void applyAtStart(const SettingsRepository &settings, QCoreApplication &app);

} // namespace InterfaceLanguage

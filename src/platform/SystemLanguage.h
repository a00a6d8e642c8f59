#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

// The user's preferred languages and the names of languages in the user's locale.
class SystemLanguage
{
public:
    // `preferred`: the ordered list of preferred languages ("fr", "en-US", "zh_Hant_TW", "C");
    // `locale`: the locale language names are written in.
    SystemLanguage(QStringList preferred, QLocale locale);

    // The system's own: QLocale::system().uiLanguages() and QLocale::system().
    static SystemLanguage system();

    // The first preferred language up to its first "-" or "_"; "C" and "POSIX" count as "en";
    // "ja" when there is no preferred language.
    QString languageCode() const;
    // The name of the language `code` in the locale ("French" in en_US, "français" in
    // fr_FR); the code itself when the locale data has no name for it.
    QString displayName(const QString &code) const;

private:
    QStringList m_preferred;
    QLocale m_locale;
};

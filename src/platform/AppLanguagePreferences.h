#pragma once

#include <QString>
#include <QStringList>

// The application's own list of preferred interface languages ("ja", "en"), read at start to
// choose the interface language. Kept as the string list "ui/languages" in the INI file
// $XDG_CONFIG_HOME/ColloquinAI/Colloquin.conf, outside the database so that it is there before
// anything else is read.
class AppLanguagePreferences
{
public:
    static constexpr char kKey[] = "ui/languages";

    // The file above.
    static QString defaultFile();

    explicit AppLanguagePreferences(QString file = defaultFile());

    const QString &file() const { return m_file; }

    // Empty when the file or the key is missing or holds no list of texts.
    QStringList languages() const;
    // Written to the file at once; a failure is logged.
    void setLanguages(const QStringList &languages);

private:
    QString m_file;
};

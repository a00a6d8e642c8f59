/*
 * Reads and writes the preferred-language list in an INI file. Each call opens a fresh QSettings,
 * so every read sees the file as it is on disk and every write is flushed at once.
 */
#include "platform/AppLanguagePreferences.h"

#include "common/Logging.h"

#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

COLLOQUIN_LOG(lcLanguages, "AppLanguagePreferences")

QString AppLanguagePreferences::defaultFile()
{
    // Only builds the path; neither the folder nor the file is created here.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/ColloquinAI/Colloquin.conf");
}

AppLanguagePreferences::AppLanguagePreferences(QString file)
    : m_file(std::move(file))
{
}

QStringList AppLanguagePreferences::languages() const
{
    const QSettings settings(m_file, QSettings::IniFormat);
    const QVariant value = settings.value(QLatin1String(kKey));
    // A single text reads back as a string; anything that is not text is no list.
    if (value.typeId() == QMetaType::QString)
        return {value.toString()};
    if (value.typeId() != QMetaType::QStringList && value.typeId() != QMetaType::QVariantList)
        return {};
    QStringList result;
    for (const QVariant &entry : value.toList()) {
        // One entry that is not text rejects the whole list, rather than dropping just that entry.
        if (entry.typeId() != QMetaType::QString)
            return {};
        result.append(entry.toString());
    }
    return result;
}

void AppLanguagePreferences::setLanguages(const QStringList &languages)
{
    QSettings settings(m_file, QSettings::IniFormat);
    settings.setValue(QLatin1String(kKey), languages);
    // Writes to disk now so that `status` reports the outcome of this write. Without the call, an
    // error could surface only later.
    settings.sync();
    if (settings.status() != QSettings::NoError)
        qCWarning(lcLanguages).noquote()
            << QStringLiteral("Failed to write the language list to %1").arg(m_file);
}

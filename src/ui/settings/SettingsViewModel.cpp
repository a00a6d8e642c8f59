/*
 * Keeps a copy of the settings table and writes through to the repository. Reads fall from the
 * copy to the built-in defaults. A successful write updates the copy, emits settingsChanged, and
 * only then tells the notifier, so the view already holds the new value when the rest of the
 * application hears of it.
 */
#include "ui/settings/SettingsViewModel.h"

#include "app/InterfaceLanguage.h"
#include "app/SettingsNotifier.h"
#include "common/Error.h"
#include "common/Logging.h"
#include "common/Text.h"
#include "model/DefaultSettings.h"
#include "platform/AppLanguagePreferences.h"
#include "storage/SettingsRepository.h"
#include "ui/common/NumericText.h"

COLLOQUIN_LOG(lcSettingsVM, "SettingsVM")

SettingsViewModel::SettingsViewModel(SettingsRepository &repository, SettingsNotifier &notifier,
    AppLanguagePreferences &languages, SystemLanguages systemLanguages, QObject *parent)
    : QObject(parent)
    , m_repository(repository)
    , m_notifier(notifier)
    , m_languages(languages)
    , m_systemLanguages(std::move(systemLanguages))
{
}

void SettingsViewModel::loadSettings()
{
    QHash<QString, QString> loaded;
    try {
        loaded = m_repository.getAll();
    } catch (const std::exception &error) {
        qCCritical(lcSettingsVM).noquote()
            << QStringLiteral("Failed to load settings: %1").arg(Error::describe(error));
        return;
    }
    // Showing the view again over an unchanged table emits nothing.
    if (loaded == m_settings)
        return;
    m_settings = std::move(loaded);
    Q_EMIT settingsChanged();
}

QString SettingsViewModel::value(const QString &key) const
{
    const auto it = m_settings.constFind(key);
    if (it != m_settings.cend())
        return *it;
    // A key stored with empty text returns that empty text. Only a missing key takes the default,
    // and a key with no default gives the empty string.
    return DefaultSettings::value(key).value_or(QString());
}

qint64 SettingsViewModel::intValue(const QString &key) const
{
    return Text::parseInt(value(key)).value_or(0);
}

bool SettingsViewModel::updateSetting(const QString &key, const QString &value)
{
    try {
        m_repository.set(key, value);
    } catch (const std::exception &error) {
        qCCritical(lcSettingsVM).noquote()
            << QStringLiteral("Failed to update setting: %1").arg(Error::describe(error));
        return false;
    }
    // The copy changes only after the repository accepted the row, so a failed write leaves the
    // copy matching what is stored.
    m_settings.insert(key, value);
    Q_EMIT settingsChanged();
    m_notifier.notifyChanged();
    return true;
}

void SettingsViewModel::setLanguage(const QString &value)
{
    updateSetting(QString::fromLatin1(InterfaceLanguage::kSettingKey), value);
    // This runs even when the write above failed. The system's languages are read now, at the
    // change.
    m_languages.setLanguages({InterfaceLanguage::resolveSystemLanguage(value, m_systemLanguages())});
}

bool SettingsViewModel::boolValue(const QString &key) const
{
    return Text::parseBool(value(key));
}

void SettingsViewModel::setBool(const QString &key, bool on)
{
    updateSetting(key, on ? QStringLiteral("true") : QStringLiteral("false"));
}

void SettingsViewModel::setClampedInt(const QString &key, qint64 value, qint64 minimum, qint64 maximum)
{
    // Example: 120 in 1..100 gives qMin 100, then qMax 100; -5 gives qMin -5, then qMax 1. If
    // minimum exceeds maximum, minimum wins.
    updateSetting(key, QString::number(qMax(minimum, qMin(value, maximum))));
}

bool SettingsViewModel::setNumericText(const QString &key, const QString &text)
{
    const QString digits = NumericText::asciiDigits(text);
    // Text such as "abc" stores nothing and returns false without logging.
    if (digits.isEmpty())
        return false;
    return updateSetting(key, digits);
}

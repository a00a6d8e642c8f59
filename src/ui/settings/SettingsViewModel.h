#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class AppLanguagePreferences;
class SettingsNotifier;
class SettingsRepository;

// The settings window's view of the global settings: a copy of the settings table, the
// effective value of every key (the copy, else the built-in default, else the empty text) and
// the one way its controls write: each write stores the row, updates the copy and announces
// the change to the application. GUI thread only; Qt Core only.
class SettingsViewModel : public QObject
{
    Q_OBJECT

public:
    using SystemLanguages = std::function<QStringList()>;

    SettingsViewModel(SettingsRepository &repository, SettingsNotifier &notifier,
        AppLanguagePreferences &languages, SystemLanguages systemLanguages, QObject *parent = nullptr);

    const QHash<QString, QString> &settings() const { return m_settings; }

    // Re-reads the whole table; on failure logs and keeps the copy. `settingsChanged` only when
    // the copy differs.
    void loadSettings();

    // The copy's entry (the empty text too), else the built-in default, else the empty text.
    QString value(const QString &key) const;
    // The effective text as a strict decimal integer, else 0.
    qint64 intValue(const QString &key) const;

    // Writes the row, then updates the copy (always announced in `settingsChanged`), then tells
    // the application. On a failed write: logs, and the copy and the application are left as
    // they were. Whether the write succeeded.
    bool updateSetting(const QString &key, const QString &value);

    // Stores "ui.language" and, whether that write succeeded or not, the application's
    // language list holding the value's concrete code (read at the next start).
    void setLanguage(const QString &value);

    // The controls' read/write pairs. The string pair is value() and updateSetting().
    // A toggle: on exactly for the text "true"; writes "true" or "false".
    bool boolValue(const QString &key) const;
    void setBool(const QString &key, bool on);
    // A stepper: writes `value` lowered to `maximum`, then raised to `minimum`.
    void setClampedInt(const QString &key, qint64 value, qint64 minimum, qint64 maximum);
    // A number field: writes every decimal digit of `text` as its ASCII digit, all else
    // dropped; writes nothing when no digit is left. Whether it wrote.
    bool setNumericText(const QString &key, const QString &text);

Q_SIGNALS:
    void settingsChanged();

private:
    SettingsRepository &m_repository;
    SettingsNotifier &m_notifier;
    AppLanguagePreferences &m_languages;
    SystemLanguages m_systemLanguages;
    QHash<QString, QString> m_settings;
};

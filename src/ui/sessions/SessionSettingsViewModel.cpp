#include "ui/sessions/SessionSettingsViewModel.h"

#include "common/Error.h"
#include "common/Logging.h"
#include "common/Text.h"
#include "model/DefaultSettings.h"
#include "storage/DatabaseManager.h"

COLLOQUIN_DECLARE_LOG(lcSessionSettingsVM)
COLLOQUIN_LOG(lcSessionSettingsVM, "SessionSettingsVM")

SessionSettingsViewModel::SessionSettingsViewModel(DatabaseManager &storage, QObject *parent)
    : QObject(parent)
    , m_storage(storage)
{
}

void SessionSettingsViewModel::load(const QString &sessionId)
{
    if (m_sessionId != sessionId) {
        m_sessionId = sessionId;
        Q_EMIT sessionIdChanged();
    }
    try {
        setSessionOverrides(m_storage.sessionSettings().getAll(sessionId));
        setGlobalSettings(m_storage.settings().getAll());
        if (const auto session = m_storage.sessions().getSession(sessionId);
            session && session->purpose != m_purpose) {
            m_purpose = session->purpose;
            Q_EMIT purposeChanged();
        }
    } catch (const Error &error) {
        qCCritical(
            lcSessionSettingsVM, "Failed to load session settings: %s", qUtf8Printable(error.description()));
    }
}

QString SessionSettingsViewModel::effectiveValue(const QString &key) const
{
    if (const auto it = m_sessionOverrides.constFind(key); it != m_sessionOverrides.constEnd())
        return *it;
    return inheritedValue(key);
}

qint64 SessionSettingsViewModel::intValue(const QString &key) const
{
    return Text::parseInt(effectiveValue(key)).value_or(0);
}

QString SessionSettingsViewModel::inheritedValue(const QString &key) const
{
    if (const auto it = m_globalSettings.constFind(key); it != m_globalSettings.constEnd())
        return *it;
    return DefaultSettings::value(key).value_or(QString());
}

void SessionSettingsViewModel::setValue(const QString &value, const QString &key)
{
    if (value.normalized(QString::NormalizationForm_C)
        == inheritedValue(key).normalized(QString::NormalizationForm_C))
        removeOverride(key);
    else
        setOverride(key, value);
}

void SessionSettingsViewModel::setOverride(const QString &key, const QString &value)
{
    if (m_sessionId.isEmpty()) {
        qCCritical(
            lcSessionSettingsVM, "Cannot set override: sessionId is empty (key=%s)", qUtf8Printable(key));
        return;
    }
    try {
        m_storage.sessionSettings().set(m_sessionId, key, value);
    } catch (const Error &error) {
        qCCritical(
            lcSessionSettingsVM, "Failed to set session setting: %s", qUtf8Printable(error.description()));
        return;
    }
    m_sessionOverrides.insert(key, value);
    Q_EMIT sessionOverridesChanged();
}

void SessionSettingsViewModel::removeOverride(const QString &key)
{
    if (m_sessionId.isEmpty())
        return;
    try {
        m_storage.sessionSettings().remove(m_sessionId, key);
    } catch (const Error &error) {
        qCCritical(
            lcSessionSettingsVM, "Failed to remove session setting: %s", qUtf8Printable(error.description()));
        return;
    }
    m_sessionOverrides.remove(key);
    Q_EMIT sessionOverridesChanged();
}

void SessionSettingsViewModel::setSessionOverrides(const QHash<QString, QString> &overrides)
{
    if (m_sessionOverrides == overrides)
        return;
    m_sessionOverrides = overrides;
    Q_EMIT sessionOverridesChanged();
}

void SessionSettingsViewModel::setGlobalSettings(const QHash<QString, QString> &settings)
{
    if (m_globalSettings == settings)
        return;
    m_globalSettings = settings;
    Q_EMIT globalSettingsChanged();
}

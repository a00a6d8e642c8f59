/*
 * Reads one session's overrides, the global settings rows and the session's purpose, and writes
 * single-key overrides straight to storage. `read` gathers everything into a Snapshot without
 * touching the model, so it can run on a worker thread; `apply` then copies it into the model on
 * the GUI thread and emits a signal only for the parts that differ. `m_generation` ties the two
 * together: `bind` and every write raise it, and a background result whose captured generation no
 * longer matches is dropped. Lookups fall from the override to the global row to the built-in
 * default.
 */
#include "ui/sessions/SessionSettingsViewModel.h"

#include "common/Error.h"
#include "common/Logging.h"
#include "common/Text.h"
#include "model/DefaultSettings.h"
#include "storage/DatabaseManager.h"

#include <QCoro/QCoroFuture>
#include <QPointer>
#include <QtConcurrent>

COLLOQUIN_DECLARE_LOG(lcSessionSettingsVM)
COLLOQUIN_LOG(lcSessionSettingsVM, "SessionSettingsVM")

SessionSettingsViewModel::SessionSettingsViewModel(DatabaseManager &storage, QObject *parent)
    : QObject(parent)
    , m_storage(storage)
{
}

// The result of one read, built apart from the model so a worker thread can fill it; `apply` is
// its only consumer.
struct SessionSettingsViewModel::Snapshot
{
    QHash<QString, QString> overrides;
    QHash<QString, QString> globals;
    std::optional<SessionPurpose> purpose; // none when the session is not stored
    std::optional<QString> error; // the failure's description; the rest is then partial
    // The reads run in a fixed order, so 1 means only `overrides` holds data, 2 means `overrides`
    // and `globals`, and 3 means all three reads finished.
    int stepsRead = 0; // how many of overrides, globals and purpose were read
};

SessionSettingsViewModel::Snapshot SessionSettingsViewModel::read(
    DatabaseManager &storage, const QString &sessionId)
{
    Snapshot snapshot;
    try {
        snapshot.overrides = storage.sessionSettings().getAll(sessionId);
        ++snapshot.stepsRead;
        snapshot.globals = storage.settings().getAll();
        ++snapshot.stepsRead;
        // A session that is not stored leaves `purpose` empty but still counts as a finished step.
        if (const auto session = storage.sessions().getSession(sessionId))
            snapshot.purpose = session->purpose;
        ++snapshot.stepsRead;
    } catch (const Error &error) {
        snapshot.error = error.description();
    }
    return snapshot;
}

void SessionSettingsViewModel::apply(const Snapshot &snapshot)
{
    // What was read before a failure is kept, as the reads would have set it one by one.
    if (snapshot.stepsRead > 0)
        setSessionOverrides(snapshot.overrides);
    // With `stepsRead` at 1 only the overrides are taken and the globals already in memory stay.
    // `purpose` needs no step check, because it is set only after its own read succeeded.
    if (snapshot.stepsRead > 1)
        setGlobalSettings(snapshot.globals);
    if (snapshot.purpose && *snapshot.purpose != m_purpose) {
        m_purpose = *snapshot.purpose;
        Q_EMIT purposeChanged();
    }
    if (snapshot.error)
        qCCritical(
            lcSessionSettingsVM, "Failed to load session settings: %s", qUtf8Printable(*snapshot.error));
}

void SessionSettingsViewModel::bind(const QString &sessionId)
{
    // Raised even when the id does not change, so reloading the same session still makes a
    // background read already in flight stale.
    ++m_generation;
    if (m_sessionId != sessionId) {
        m_sessionId = sessionId;
        Q_EMIT sessionIdChanged();
    }
}

void SessionSettingsViewModel::load(const QString &sessionId)
{
    bind(sessionId);
    apply(read(m_storage, sessionId));
}

QCoro::Task<> SessionSettingsViewModel::loadInBackground(QString sessionId)
{
    bind(sessionId);
    // Captured after `bind`, so this load's own increment does not mark its result as stale.
    const quint64 generation = m_generation;
    // The worker lambda captures only the storage pointer and the id, not `this`. The QPointer
    // lets the continuation see whether the model was destroyed while the worker ran.
    const QPointer<SessionSettingsViewModel> self(this);
    DatabaseManager *storage = &m_storage;
    QFuture<Snapshot> reading = QtConcurrent::run([storage, sessionId] { return read(*storage, sessionId); });
    const Snapshot snapshot = co_await reading;
    // Example: generation 4 is captured, then the user edits a row and the counter becomes 5. The
    // older snapshot is discarded, so it cannot overwrite the edit.
    if (!self || m_generation != generation)
        co_return;
    apply(snapshot);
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
    // Compared with the inherited value, not the effective one, so typing the global value back
    // removes the override instead of pinning a copy of it.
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
    // Raised before the write is attempted, so even a failed write makes a background load that
    // started earlier stale.
    ++m_generation;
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
    // Unlike `setOverride`, an empty session id returns without logging.
    if (m_sessionId.isEmpty())
        return;
    ++m_generation;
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
    // Skipping equal data keeps `apply` from emitting a signal when a reload brings back unchanged
    // values.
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

#pragma once

#include "model/AdditionalDirectoryEntry.h"
#include "model/SessionPurpose.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class DatabaseManager;

// One session's settings as a settings screen edits them: its own overrides over the global
// rows over the built-in defaults. Every change is written at once; the in-memory state
// changes only after the database accepted it. Failures are logged, never thrown. One instance
// per screen, GUI thread only; nothing is watched, so changes made elsewhere show after the
// next `load`.
class SessionSettingsViewModel : public QObject
{
    Q_OBJECT

public:
    explicit SessionSettingsViewModel(DatabaseManager &storage, QObject *parent = nullptr);

    const QHash<QString, QString> &sessionOverrides() const { return m_sessionOverrides; }
    const QHash<QString, QString> &globalSettings() const { return m_globalSettings; }
    const QString &sessionId() const { return m_sessionId; }
    SessionPurpose purpose() const { return m_purpose; }

    // Binds the model to the session and reads its overrides, the global rows and its purpose.
    // A failure keeps what earlier steps read.
    void load(const QString &sessionId);
    // The same, with the reads on a worker thread: binds the model at once and applies what
    // was read when it comes back, unless a later load or a change was made meanwhile (a
    // failure is logged and keeps the previous state). Never throws. The model must outlive
    // nothing: a result that comes back after it is gone is dropped.
    QCoro::Task<> loadInBackground(QString sessionId);

    // The override, else the global row, else the built-in default (by presence: an empty
    // override hides the global value), else the empty text.
    QString effectiveValue(const QString &key) const;
    // The effective value as a strict decimal integer; 0 when it is not one.
    qint64 intValue(const QString &key) const;
    // The global row, else the built-in default, else the empty text.
    QString inheritedValue(const QString &key) const;

    // Drops the override when `value` equals the inherited value (canonically equivalent
    // texts are equal), else writes it.
    void setValue(const QString &value, const QString &key);
    void setOverride(const QString &key, const QString &value);
    void removeOverride(const QString &key);

    // The session's extra folders for the command-line tools ("cli.additionalDirectories" as
    // in effect). The older form, an array of paths, is rewritten as the session's own value in
    // the current form; stored tool sessions are kept. Unreadable text is an empty list.
    QList<AdditionalDirectoryEntry> additionalDirectories();
    // Stores the list (an empty one removes the override) and, when asked, makes every member
    // start a new tool session, since a resumed one would not see the change.
    void saveAdditionalDirectories(const QList<AdditionalDirectoryEntry> &entries, bool clearCLISessions);
    // Appends the entry unless its path is already listed. A leading "~" or "~/" means the home
    // folder; otherwise the path is stored as given. Returns the refusal shown to the user for
    // a path that is not absolute, names nothing or is not a folder; nothing is written then.
    std::optional<QString> addAdditionalDirectory(const AdditionalDirectoryEntry &entry);
    // Replaces the label and read-only flag of the entry with the same path; nothing when the
    // path is not listed.
    void updateAdditionalDirectory(const AdditionalDirectoryEntry &entry);
    // Drops every entry with exactly this path and saves the rest in order, clearing the
    // members' tool sessions, also when nothing was dropped.
    void removeAdditionalDirectory(const QString &path);

Q_SIGNALS:
    void sessionOverridesChanged();
    void globalSettingsChanged();
    void sessionIdChanged();
    void purposeChanged();

private:
    struct Snapshot;
    static Snapshot read(DatabaseManager &storage, const QString &sessionId);
    void apply(const Snapshot &snapshot);
    void bind(const QString &sessionId);

    void setSessionOverrides(const QHash<QString, QString> &overrides);
    void setGlobalSettings(const QHash<QString, QString> &settings);

    DatabaseManager &m_storage;
    QHash<QString, QString> m_sessionOverrides;
    QHash<QString, QString> m_globalSettings;
    QString m_sessionId;
    SessionPurpose m_purpose = SessionPurpose::FreeChat;
    // Raised by every load and change: a background read started before it is stale.
    quint64 m_generation = 0;
};

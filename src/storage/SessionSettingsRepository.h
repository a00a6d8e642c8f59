#pragma once

#include "storage/Repository.h"

#include <QHash>

// Per-session overrides and the resolution of effective values: the session's override, then
// the global row (an existing global row ends the search), then the built-in default, then the
// caller's default.
class SessionSettingsRepository : public Repository
{
public:
    using Repository::Repository;

    bool getBool(const QString &key, const QString &sessionId, bool fallback) const;
    qint64 getInt(const QString &key, const QString &sessionId, qint64 fallback) const;

    // The session's own override only.
    std::optional<QString> get(const QString &sessionId, const QString &key) const;
    void set(const QString &sessionId, const QString &key, const QString &value);
    void remove(const QString &sessionId, const QString &key);
    QHash<QString, QString> getAll(const QString &sessionId) const;

private:
    // The resolved text; nothing means "use the caller's default".
    std::optional<QString> resolve(const QString &key, const QString &sessionId) const;
};

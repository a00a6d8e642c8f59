/*
 * Reads an effective boolean or integer setting for a key and session, and returns the caller's
 * fallback when storage throws a DatabaseError.
 */
#include "engine/EngineSettings.h"

#include "storage/DatabaseError.h"
#include "storage/DatabaseManager.h"

namespace EngineSettings {

bool boolean(DatabaseManager &storage, const QString &key, const QString &sessionId, bool fallback)
{
    try {
        return storage.sessionSettings().getBool(key, sessionId, fallback);
    } catch (const DatabaseError &) {
        return fallback;
    }
}

qint64 integer(DatabaseManager &storage, const QString &key, const QString &sessionId, qint64 fallback)
{
    try {
        return storage.sessionSettings().getInt(key, sessionId, fallback);
    } catch (const DatabaseError &) {
        return fallback;
    }
}

} // namespace EngineSettings

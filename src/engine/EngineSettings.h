#pragma once

#include <QString>

class DatabaseManager;

// The engine's reads of effective session settings: a failed read counts as the default.
namespace EngineSettings {

bool boolean(DatabaseManager &storage, const QString &key, const QString &sessionId, bool fallback);
qint64 integer(DatabaseManager &storage, const QString &key, const QString &sessionId, qint64 fallback);

} // namespace EngineSettings

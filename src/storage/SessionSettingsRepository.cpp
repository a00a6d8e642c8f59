/*
 * Reads and writes per-session overrides in session_settings and resolves a key's effective value.
 * Resolution tries the session override, then the global settings row, then the built-in default.
 * getBool and getInt parse the resolved text and use the caller's fallback only when nothing
 * resolves.
 */
#include "storage/SessionSettingsRepository.h"

#include "common/Text.h"
#include "model/DefaultSettings.h"

bool SessionSettingsRepository::getBool(const QString &key, const QString &sessionId, bool fallback) const
{
    const auto text = resolve(key, sessionId);
    // Any resolved text, even an empty one, goes to parseBool; only absence gives the fallback.
    return text ? Text::parseBool(*text) : fallback;
}

qint64 SessionSettingsRepository::getInt(const QString &key, const QString &sessionId, qint64 fallback) const
{
    const auto text = resolve(key, sessionId);
    // Unlike getBool, empty text counts as unset here, and unparsable text also gives the
    // fallback.
    if (!text || text->isEmpty())
        return fallback;
    return Text::parseInt(*text).value_or(fallback);
}

std::optional<QString> SessionSettingsRepository::resolve(const QString &key, const QString &sessionId) const
{
    if (auto override = get(sessionId, key))
        return override;
    const auto global = db().queryFirst(
        QStringLiteral("SELECT value FROM settings WHERE key = ?"), {SQLiteValue::text(key)});
    // A global row whose value is NULL or not text returns nothing and skips the built-in default.
    if (global)
        return Row::optionalText(*global, QStringLiteral("value"));
    return DefaultSettings::value(key);
}

std::optional<QString> SessionSettingsRepository::get(const QString &sessionId, const QString &key) const
{
    const auto row = db().queryFirst(
        QStringLiteral("SELECT value FROM session_settings WHERE session_id = ? AND key = ?"),
        {SQLiteValue::text(sessionId), SQLiteValue::text(key)});
    if (!row)
        return std::nullopt;
    return Row::optionalText(*row, QStringLiteral("value"));
}

void SessionSettingsRepository::set(const QString &sessionId, const QString &key, const QString &value)
{
    // An upsert on (session_id, key): a second set replaces the value instead of failing.
    db().execute(QStringLiteral("INSERT INTO session_settings (session_id, key, value) VALUES (?, ?, ?) "
                                "ON CONFLICT(session_id, key) DO UPDATE SET value = excluded.value"),
        {SQLiteValue::text(sessionId), SQLiteValue::text(key), SQLiteValue::text(value)});
}

void SessionSettingsRepository::remove(const QString &sessionId, const QString &key)
{
    db().execute(QStringLiteral("DELETE FROM session_settings WHERE session_id = ? AND key = ?"),
        {SQLiteValue::text(sessionId), SQLiteValue::text(key)});
}

QHash<QString, QString> SessionSettingsRepository::getAll(const QString &sessionId) const
{
    QHash<QString, QString> result;
    const auto rows
        = db().query(QStringLiteral("SELECT key, value FROM session_settings WHERE session_id = ?"),
            {SQLiteValue::text(sessionId)});
    for (const SQLiteRow &row : rows) {
        const auto key = Row::optionalText(row, QStringLiteral("key"));
        const auto value = Row::optionalText(row, QStringLiteral("value"));
        // Rows whose key or value is NULL or not text are dropped.
        if (key && value)
            result.insert(*key, *value);
    }
    return result;
}

/*
 * Reads and writes global key/value rows in settings. A NULL or non-text value reads as absent.
 */
#include "storage/SettingsRepository.h"

std::optional<QString> SettingsRepository::get(const QString &key) const
{
    const auto row = db().queryFirst(
        QStringLiteral("SELECT value FROM settings WHERE key = ?"), {SQLiteValue::text(key)});
    if (!row)
        return std::nullopt;
    return Row::optionalText(*row, QStringLiteral("value"));
}

void SettingsRepository::set(const QString &key, const QString &value)
{
    // An upsert on key: setting a key again overwrites its value instead of failing.
    db().execute(QStringLiteral("INSERT INTO settings (key, value) VALUES (?, ?) "
                                "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
        {SQLiteValue::text(key), SQLiteValue::text(value)});
}

QHash<QString, QString> SettingsRepository::getAll() const
{
    QHash<QString, QString> result;
    // Only key and value are read from each row, and a row missing either is left out.
    for (const SQLiteRow &row : db().query(QStringLiteral("SELECT * FROM settings"))) {
        const auto key = Row::optionalText(row, QStringLiteral("key"));
        const auto value = Row::optionalText(row, QStringLiteral("value"));
        if (key && value)
            result.insert(*key, *value);
    }
    return result;
}

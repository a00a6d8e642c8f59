#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The two stored forms of time, both UTC: "2026-01-02T03:04:05Z" written by the program and
// "2026-01-02 03:04:05" written by SQLite's datetime('now').
namespace TimeFormat {

// ISO-8601 UTC to the second with a final "Z".
QString toIso(const QDateTime &time);
QString nowIso();

// Reads either stored form (and ISO texts with fractions or offsets) as UTC.
std::optional<QDateTime> parse(const QString &text);

} // namespace TimeFormat

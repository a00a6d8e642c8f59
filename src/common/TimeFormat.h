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

// Reads either stored form (and ISO texts with fractions or offsets) as UTC. An offset is two-digit
// hours with optional minutes ("+09", "+0900", "+09:00", or with "-"). A time outside the years
// 0001-9999 once in UTC gives nothing, so whatever this returns `toIso` writes as a text it reads.
std::optional<QDateTime> parse(const QString &text);

// The internet date-time form only, strictly: "YYYY-MM-DD", "T", "hh:mm:ss", optionally "." and
// one or more digits, then "Z" or "+hh:mm"/"-hh:mm", and nothing else (no blanks, no lower-case
// letters, no zone-less or space-separated form). The instant in UTC, to the millisecond
// (further digits are dropped); nothing for any other text, an impossible date or time, or an
// instant outside the years 0001-9999 in UTC.
std::optional<QDateTime> parseInternetDateTime(QStringView text);

} // namespace TimeFormat

#pragma once

#include "model/ProcessStatus.h"

#include <QLocale>
#include <QString>

#include <optional>

// The texts the process monitor and the process detail sheet show for a run. Pure; any thread.
namespace ProcessLogFormat {

// "999ms", "1.2s", "1m 5s": milliseconds below one second as they are (zero and negative
// values included), then seconds with one decimal below a minute, then whole minutes and whole
// seconds with the rest dropped.
QString formatDuration(qint64 milliseconds);

// A time pattern with ":ss" after its minutes field when it shows no seconds ("H:mm" →
// "H:mm:ss", "h:mm AP" → "h:mm:ss AP"); quoted text is not a field.
QString withSeconds(QString pattern);
// The locale's medium time pattern: its short time pattern, with seconds.
QString mediumTimeFormat(const QLocale &locale);

// A stored time as a time of day in the local time zone, in the Japanese medium time style
// ("19:04:13"). Both stored forms (the runner's ISO 8601 text and the force kill's SQLite
// "yyyy-MM-dd HH:mm:ss", UTC) are read by TimeFormat::parse and look alike; any other text is
// shown unchanged.
QString formatTime(const QString &text);

// The first capture of the first match of `pattern` in `text`; nothing when the pattern does
// not compile, nothing matches, there is no group, or the capture is empty or "null".
std::optional<QString> firstCapture(const QString &pattern, const QString &text);

// The emoji a reaction run answered with: the value of "reaction" in its output, also when the
// JSON is itself escaped inside a string. Nothing for an absent or empty output.
std::optional<QString> extractReactionEmoji(const std::optional<QString> &output);

// The one-sentence summary of a run: the agent's name followed by what happened. `emoji` is
// the reaction emoji of a reaction run (extractReactionEmoji of its output).
QString summaryText(
    const QString &agentName, ProcessStatus status, const QString &role, const std::optional<QString> &emoji);

} // namespace ProcessLogFormat

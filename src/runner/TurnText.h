#pragma once

#include "model/AdditionalDirectoryEntry.h"
#include "model/Message.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class Clock;
class SessionSettingsRepository;

// The small pieces every path of an agent's turn shares.
namespace TurnText {

// One stored message as one line of conversation history: "[M/d HH:mm] [speaker] said: text",
// without the time when the stored time cannot be read, with every memories block that begins
// the text or a line cut out. `names` maps member ids to display names.
QString formatHistoryLine(
    const Message &message, const QString &userName, const QHash<QString, QString> &names);

// The message's creation time as the history shows it, in local time; nothing when the stored
// text is in neither stored form.
std::optional<QString> messageTimestampText(const QString &createdAt);
// A time as the history shows it ("M/d HH:mm", local time).
QString shortTimestamp(const QDateTime &time);

// The session's own "cli.additionalDirectories" (never the global value): the current form,
// else the older list of paths; an empty list for anything else or a failed read.
QList<AdditionalDirectoryEntry> loadAdditionalDirectories(
    const SessionSettingsRepository &settings, const QString &sessionId);

// Each byte of a digest as two lower-case hexadecimal digits, in byte order.
QStringList hexDigest(const QByteArray &digest);
// The lower-case SHA-256 fingerprint of the text's UTF-8 bytes (64 digits).
QString fingerprint(const QString &text);

// The clock's time as process logs and messages store it.
QString currentTimestamp(const Clock &clock);

// True when every text is empty after trimming (and for an empty list).
bool allBlank(const QStringList &texts);

// The text with every memories block removed (a block that begins the text or a line), not
// trimmed.
QString removeMemoriesBlocks(const QString &text);

} // namespace TurnText

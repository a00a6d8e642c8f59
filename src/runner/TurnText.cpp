/*
 * Turns stored messages and settings into the text pieces a turn uses. It formats history lines
 * with a speaker and a short local timestamp, strips <memories> blocks from replies, reads a
 * session's additional directories, and hashes text into a hex fingerprint. formatHistoryLine
 * combines the timestamp and block-stripping helpers, and TurnHistory renders every history window
 * through it.
 */
#include "runner/TurnText.h"

#include "common/Clock.h"
#include "common/Text.h"
#include "common/TimeFormat.h"
#include "storage/SessionSettingsRepository.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QRegularExpression>

namespace TurnText {

// Each block is matched lazily, so two blocks are removed separately and the text between them is
// kept. The line feed and indentation before a block go with it; text after the closing tag stays.
// For example, "Hi\n  <memories>x</memories>" becomes "Hi".
QString removeMemoriesBlocks(const QString &text)
{
    // No options: "^" matches only at the start of the text, so a block counts when it begins
    // the text or follows a line feed (which goes with it).
    static const QRegularExpression block(
        QStringLiteral("(?:^|\\n)[ \\t]*<memories>\\s*[\\s\\S]*?\\s*</memories>"));
    QString result = text;
    result.remove(block);
    return result;
}

QString shortTimestamp(const QDateTime &time)
{
    // Uses the C locale, so the output does not depend on the user's language. For example, March
    // 7 at 09:05 local time gives "3/7 09:05".
    return QLocale::c().toString(time.toLocalTime(), QStringLiteral("M/d HH:mm"));
}

// A createdAt that TimeFormat cannot parse yields nullopt, and the history line is then written
// without a time.
std::optional<QString> messageTimestampText(const QString &createdAt)
{
    const auto time = TimeFormat::parse(createdAt);
    if (!time)
        return std::nullopt;
    return shortTimestamp(*time);
}

QString formatHistoryLine(
    const Message &message, const QString &userName, const QHash<QString, QString> &names)
{
    QString speaker;
    // An agent message whose id is missing from names shows the raw id. One without any agent id
    // shows "Agent".
    switch (message.role.value()) {
    case MessageRole::User:
        speaker = userName.isEmpty() ? QStringLiteral("User") : userName;
        break;
    case MessageRole::Agent:
    case MessageRole::Autonomous:
        if (message.agentId)
            speaker = names.value(*message.agentId, *message.agentId);
        else
            speaker = QStringLiteral("Agent");
        break;
    case MessageRole::System:
        speaker = QStringLiteral("System");
        break;
    case MessageRole::FacilitatorInternal:
    case MessageRole::Reaction:
        speaker = QStringLiteral("Facilitator");
        break;
    }
    // Memories blocks are removed before trimming, so a reply that was only a block leaves empty
    // content after "said: ".
    const QString content = Text::trimmed(removeMemoriesBlocks(message.content));
    if (const auto time = messageTimestampText(message.createdAt))
        return QLatin1Char('[') + *time + QStringLiteral("] [") + speaker + QStringLiteral("] said: ")
            + content;
    return QLatin1Char('[') + speaker + QStringLiteral("] said: ") + content;
}

// A settings read that throws, a missing value, or a value that neither the current nor the legacy
// JSON format accepts all give an empty list. The current format is tried first.
QList<AdditionalDirectoryEntry> loadAdditionalDirectories(
    const SessionSettingsRepository &settings, const QString &sessionId)
{
    std::optional<QString> value;
    try {
        value = settings.get(sessionId, QStringLiteral("cli.additionalDirectories"));
    } catch (const std::exception &) {
        return {};
    }
    if (!value)
        return {};
    if (auto entries = AdditionalDirectoryEntry::listFromJson(*value))
        return *entries;
    return AdditionalDirectoryEntry::listFromLegacyJson(*value).value_or(QList<AdditionalDirectoryEntry> {});
}

QStringList hexDigest(const QByteArray &digest)
{
    QStringList parts;
    parts.reserve(digest.size());
    // The cast to unsigned char keeps bytes of 0x80 and above from sign-extending, so each byte
    // gives exactly two lowercase hex digits.
    for (const char byte : digest)
        parts.append(QString::asprintf("%02x", unsigned(static_cast<unsigned char>(byte))));
    return parts;
}

// Hashes the UTF-8 bytes with SHA-256, giving a 64-character lowercase hex string. Equal texts
// always give the same fingerprint.
QString fingerprint(const QString &text)
{
    return hexDigest(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256)).join(QString());
}

QString currentTimestamp(const Clock &clock)
{
    return TimeFormat::toIso(clock.now());
}

// Returns true for an empty list, and for texts made only of whitespace.
bool allBlank(const QStringList &texts)
{
    for (const QString &text : texts) {
        if (!Text::trimmed(text).isEmpty())
            return false;
    }
    return true;
}

} // namespace TurnText

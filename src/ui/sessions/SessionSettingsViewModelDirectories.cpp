#include "common/Error.h"
#include "common/Logging.h"
#include "storage/DatabaseManager.h"
#include "ui/sessions/SessionSettingsViewModel.h"

#include <QDir>
#include <QFileInfo>

COLLOQUIN_DECLARE_LOG(lcSessionSettingsVM)

namespace {

const QString kDirectoriesKey = QStringLiteral("cli.additionalDirectories");

// "~" and a leading "~/" name the home folder; everything else stays as typed.
QString expandedHome(const QString &path)
{
    if (path == QLatin1String("~"))
        return QDir::homePath();
    if (path.startsWith(QLatin1String("~/")))
        return QDir::homePath() + path.mid(1);
    return path;
}

} // namespace

QList<AdditionalDirectoryEntry> SessionSettingsViewModel::additionalDirectories()
{
    const QString text = effectiveValue(kDirectoriesKey);
    if (const auto entries = AdditionalDirectoryEntry::listFromJson(text))
        return *entries;
    if (const auto legacy = AdditionalDirectoryEntry::listFromLegacyJson(text)) {
        // Rewritten in the current form as the session's own value, even when the old text
        // came from the global row; the tools' resumable sessions stay valid.
        saveAdditionalDirectories(*legacy, false);
        return *legacy;
    }
    return {};
}

void SessionSettingsViewModel::saveAdditionalDirectories(
    const QList<AdditionalDirectoryEntry> &entries, bool clearCLISessions)
{
    if (entries.isEmpty())
        removeOverride(kDirectoriesKey);
    else
        setOverride(kDirectoriesKey, AdditionalDirectoryEntry::listToJson(entries));
    if (!clearCLISessions || m_sessionId.isEmpty())
        return;
    // The tools' stored sessions were started with the old folders; a resumed one would not
    // see the change.
    try {
        m_storage.sessions().clearCliSessionIds(m_sessionId);
    } catch (const Error &error) {
        // The next turn resumes a tool session started with the old folders at worst.
        qCWarning(lcSessionSettingsVM, "Failed to clear CLI session IDs for session %s: %s",
            qUtf8Printable(m_sessionId), qUtf8Printable(error.description()));
        return;
    }
    qCInfo(lcSessionSettingsVM, "Cleared CLI session IDs after directory change for session %s",
        qUtf8Printable(m_sessionId));
}

std::optional<QString> SessionSettingsViewModel::addAdditionalDirectory(const AdditionalDirectoryEntry &entry)
{
    AdditionalDirectoryEntry added = entry;
    added.path = expandedHome(entry.path);
    const QFileInfo folder(added.path);
    if (!QDir::isAbsolutePath(added.path) || !folder.exists())
        return tr("フォルダが見つかりません: %1").arg(added.path);
    if (!folder.isDir())
        return tr("フォルダではありません: %1").arg(added.path);

    QList<AdditionalDirectoryEntry> entries = additionalDirectories();
    for (const AdditionalDirectoryEntry &existing : entries) {
        if (existing.path == added.path)
            return std::nullopt;
    }
    entries.append(added);
    saveAdditionalDirectories(entries, true);
    return std::nullopt;
}

void SessionSettingsViewModel::updateAdditionalDirectory(const AdditionalDirectoryEntry &entry)
{
    QList<AdditionalDirectoryEntry> entries = additionalDirectories();
    for (AdditionalDirectoryEntry &existing : entries) {
        if (existing.path == entry.path) {
            existing = entry;
            saveAdditionalDirectories(entries, true);
            return;
        }
    }
}

void SessionSettingsViewModel::removeAdditionalDirectory(const QString &path)
{
    QList<AdditionalDirectoryEntry> entries = additionalDirectories();
    entries.removeIf([&path](const AdditionalDirectoryEntry &entry) { return entry.path == path; });
    saveAdditionalDirectories(entries, true);
}

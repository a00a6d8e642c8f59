/*
 * Lists the direct entries of a folder and narrows that listing to a session's workspace or to
 * entries changed since a time. scan does the file-system work synchronously; scanDirectory runs
 * it through QtConcurrent and awaits the future; listAllFiles first turns the session id into a
 * folder, and listFiles filters listAllFiles by modification time. The only state is the sandboxes
 * folder given at construction.
 */
#include "connectors/WorkspaceManager.h"

#include "connectors/SandboxManager.h"

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTimeZone>
#include <QtConcurrent>

#include <algorithm>
#include <sys/stat.h>

namespace {

// Matched exactly and case-sensitively, so "claude.md" is still listed.
bool isReserved(const QString &name)
{
    static const QSet<QString> reserved {QStringLiteral("CLAUDE.md"), QStringLiteral("GEMINI.md"),
        QStringLiteral("AGENTS.md"), QStringLiteral("NOTES.md")};
    return reserved.contains(name);
}

} // namespace

WorkspaceManager::WorkspaceManager(QString sandboxesFolder)
    : m_sandboxesFolder(std::move(sandboxesFolder))
{
}

QList<WorkspaceFile> WorkspaceManager::scan(const QString &folderPath)
{
    const QFileInfo folder(folderPath);
    if (!folder.exists() || !folder.isDir())
        return {};
    QDir dir(folderPath);
    if (!dir.isReadable())
        return {};
    const QStringList names
        = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    QList<WorkspaceFile> files;
    for (const QString &name : names) {
        // Every name starting with "." is dropped here, whatever QDir::Hidden let through.
        if (name.startsWith(QLatin1Char('.')) || isReserved(name))
            continue;
        const QString path = folderPath + QLatin1Char('/') + name;
        // The entry itself: a link is reported as a link, never as what it points at.
        struct stat info
        {
        };
        // An entry that vanished between the listing and lstat, or cannot be examined, is skipped
        // rather than failing the scan.
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
            continue;
        WorkspaceFile file;
        file.id = path;
        file.fileName = name;
        file.filePath = path;
        file.isDirectory = S_ISDIR(info.st_mode);
        // For a link this is the size of the link itself, and for a folder the size the file
        // system reports for the folder entry, not its content.
        file.fileSize = qint64(info.st_size);
        // Nanoseconds are cut to whole milliseconds: 12 s and 987654321 ns give 12000 + 987 =
        // 12987 ms.
        file.modifiedDate = QDateTime::fromMSecsSinceEpoch(
            qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000, QTimeZone::utc());
        files.append(file);
    }
    // Newest first; an invalid date is never ranked before anything, so such entries stay at the
    // end in listing order.
    std::stable_sort(files.begin(), files.end(), [](const WorkspaceFile &a, const WorkspaceFile &b) {
        if (!a.modifiedDate.isValid())
            return false;
        if (!b.modifiedDate.isValid())
            return true;
        return a.modifiedDate > b.modifiedDate;
    });
    return files;
}

QCoro::Task<QList<WorkspaceFile>> WorkspaceManager::scanDirectory(QString folderPath) const
{
    // folderPath is taken by value so the string stays alive across the co_await.
    auto future = QtConcurrent::run(&WorkspaceManager::scan, folderPath);
    const QList<WorkspaceFile> files = co_await future;
    co_return files;
}

QString WorkspaceManager::sessionFolder(const QString &sessionId) const
{
    // An id that is not a plain folder name ("..", "a/b") would name a folder outside the
    // session's own workspace.
    if (!SandboxManager::isPlainName(sessionId))
        return {};
    return m_sandboxesFolder + QLatin1Char('/') + sessionId;
}

QCoro::Task<QList<WorkspaceFile>> WorkspaceManager::listAllFiles(QString sessionId) const
{
    const QString folder = sessionFolder(sessionId);
    // Empty means sessionFolder refused the id, so nothing is scanned.
    if (folder.isEmpty())
        co_return QList<WorkspaceFile> {};
    const QList<WorkspaceFile> files = co_await scanDirectory(folder);
    co_return files;
}

QCoro::Task<QList<WorkspaceFile>> WorkspaceManager::listFiles(QString sessionId, QDateTime since) const
{
    const QList<WorkspaceFile> all = co_await listAllFiles(sessionId);
    QList<WorkspaceFile> recent;
    for (const WorkspaceFile &file : all) {
        // since is inclusive, and an entry with an invalid date is never listed.
        if (file.modifiedDate.isValid() && file.modifiedDate >= since)
            recent.append(file);
    }
    co_return recent;
}

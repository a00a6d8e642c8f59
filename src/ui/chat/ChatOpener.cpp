/*
 * Routes chat clicks to the platform URL and file openers, and only lets through files that lie
 * inside allowed folders. Every file operation goes through openFileChecked or revealFileChecked,
 * which first call resolveInside to get the canonical path and check it against the roots; an
 * empty result means refusal. A clicked link goes through ChatLinkRule first, which yields either
 * a file path or a URL. The instance methods differ only in their roots and in whether executables
 * are revealed rather than opened. The static methods apply the same checks to a workspace the
 * caller passes in.
 */
#include "ui/chat/ChatOpener.h"

#include "platform/FileOpener.h"
#include "platform/UrlOpener.h"
#include "ui/chat/ChatLinkRule.h"

#include <QFileInfo>
#include <QMimeDatabase>

ChatOpener::ChatOpener(UrlOpener &urls, FileOpener &files, QString workspacePath, QString attachmentsPath)
    : m_urls(urls)
    , m_files(files)
    , m_workspacePath(std::move(workspacePath))
    , m_attachmentsPath(std::move(attachmentsPath))
{
}

bool ChatOpener::openLink(const QUrl &target)
{
    const auto click = ChatLinkRule::resolveForClick(target, m_workspacePath);
    // An empty result from resolveForClick means the click is not handed on at all.
    if (!click)
        return false;
    if (!click->filePath.isEmpty())
        return openFileChecked(m_files, click->filePath, {m_workspacePath}, true);
    return m_urls.openUrl(click->url);
}

bool ChatOpener::openAttachment(const QString &path)
{
    // Passing false means an executable attachment is opened, not revealed.
    return openFileChecked(m_files, path, {m_workspacePath, m_attachmentsPath}, false);
}

bool ChatOpener::openArtifact(const QString &path)
{
    return openFileChecked(m_files, path, {m_workspacePath, m_attachmentsPath}, true);
}

bool ChatOpener::revealArtifact(const QString &path)
{
    return revealFileChecked(m_files, path, {m_workspacePath, m_attachmentsPath});
}

bool ChatOpener::openWorkspaceFile(FileOpener &files, const QString &path, const QString &workspacePath)
{
    return openFileChecked(files, path, {workspacePath}, true);
}

bool ChatOpener::revealWorkspaceFile(FileOpener &files, const QString &path, const QString &workspacePath)
{
    return revealFileChecked(files, path, {workspacePath});
}

bool ChatOpener::openFileChecked(
    FileOpener &files, const QString &path, const QStringList &roots, bool revealExecutables)
{
    const QString resolved = resolveInside(path, roots);
    if (resolved.isEmpty())
        return false;
    // The check runs on the resolved path, so a link is judged by the file it points to, not by
    // its own name.
    if (revealExecutables && isExecutableFile(resolved))
        return files.revealFile(resolved);
    return files.openFile(resolved);
}

bool ChatOpener::revealFileChecked(FileOpener &files, const QString &path, const QStringList &roots)
{
    const QString resolved = resolveInside(path, roots);
    return !resolved.isEmpty() && files.revealFile(resolved);
}

bool ChatOpener::isExecutableFile(const QString &path)
{
    const QFileInfo info(path);
    // isFile excludes directories, which also carry an executable bit.
    if (info.isFile() && info.isExecutable())
        return true;
    static const QStringList kProgramTypes {
        QStringLiteral("application/x-executable"),
        QStringLiteral("application/x-sharedlib"),
        QStringLiteral("application/x-shellscript"),
        QStringLiteral("application/x-desktop"),
        QStringLiteral("application/vnd.appimage"),
        QStringLiteral("application/x-ms-dos-executable"),
    };
    const QMimeType type = QMimeDatabase().mimeTypeForFile(info);
    for (const QString &program : kProgramTypes) {
        // inherits also matches subtypes of each listed type, not only exact matches.
        if (type.inherits(program))
            return true;
    }
    return false;
}

QString ChatOpener::resolveInside(const QString &path, const QStringList &roots)
{
    if (path.isEmpty())
        return {};
    // canonicalFilePath resolves symbolic links and ".." and is empty when the file does not
    // exist, so a missing file is refused here.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    if (resolved.isEmpty())
        return {};
    for (const QString &root : roots) {
        if (root.isEmpty())
            continue;
        const QString base = QFileInfo(root).canonicalFilePath();
        if (base.isEmpty())
            continue;
        // The added '/' stops a sibling that merely shares a prefix from passing. For example,
        // with root "/w/proj", "/w/proj/a.txt" passes but "/w/project2/a.txt" does not; the root
        // itself passes through the equality test.
        if (resolved == base || resolved.startsWith(base + QLatin1Char('/')))
            return resolved;
    }
    return {};
}

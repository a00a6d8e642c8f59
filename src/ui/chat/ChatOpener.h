#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

class FileOpener;
class UrlOpener;

// The one door through which the chat screen opens links and files. A file is opened or
// revealed only when it exists and, with symbolic links resolved, lies inside one of the
// allowed folders (the session's workspace and the attachments folder); anything else is
// refused without a message. Workspace files that could run as programs are revealed in the
// file manager instead of opened, so that a click never starts something an agent wrote.
class ChatOpener
{
public:
    // The openers must outlive this object. `workspacePath` is the session's workspace folder
    // (links to files are judged against it alone); `attachmentsPath` the stored attachments.
    ChatOpener(UrlOpener &urls, FileOpener &files, QString workspacePath, QString attachmentsPath);

    const QString &workspacePath() const { return m_workspacePath; }

    // A link the user clicked in a message: web and mail links open in their handler, file
    // links per the workspace rule; dead links do nothing. Whether anything was handed on.
    bool openLink(const QUrl &target);
    // The user's own attachment: opened as it is.
    bool openAttachment(const QString &path);
    // A file an agent's turn produced: opened, or revealed when it is executable.
    bool openArtifact(const QString &path);
    bool revealArtifact(const QString &path);

    // The workspace rule on its own, for screens that list workspace files: the file is opened
    // (revealed when it could run as a program) or revealed only when it exists and, with
    // symbolic links resolved, lies inside `workspacePath`.
    static bool openWorkspaceFile(FileOpener &files, const QString &path, const QString &workspacePath);
    static bool revealWorkspaceFile(FileOpener &files, const QString &path, const QString &workspacePath);

    // A regular file with an executable bit, or whose type is a program, script, desktop
    // entry, AppImage or Windows program.
    static bool isExecutableFile(const QString &path);
    // The resolved path when `path` exists and lies inside one of `roots` (each resolved).
    static QString resolveInside(const QString &path, const QStringList &roots);

private:
    static bool openFileChecked(
        FileOpener &files, const QString &path, const QStringList &roots, bool revealExecutables);
    static bool revealFileChecked(FileOpener &files, const QString &path, const QStringList &roots);

    UrlOpener &m_urls;
    FileOpener &m_files;
    QString m_workspacePath;
    QString m_attachmentsPath;
};

#pragma once

#include "connectors/WorkspaceFile.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

// Lists the entries of session workspaces and other folders, newest first. The file-system work
// runs on a worker thread and is awaited; nothing here fails, creates, writes or logs.
class WorkspaceManager
{
public:
    // `sandboxesFolder`: the folder holding one workspace per session id.
    explicit WorkspaceManager(QString sandboxesFolder);

    // The session's workspace folder (not created or tested here); empty for a session id that
    // is not a plain folder name.
    QString sessionFolder(const QString &sessionId) const;

    // The entries of the session's workspace modified at or after `since`. A session id that is
    // not a plain folder name lists nothing.
    QCoro::Task<QList<WorkspaceFile>> listFiles(QString sessionId, QDateTime since) const;
    QCoro::Task<QList<WorkspaceFile>> listAllFiles(QString sessionId) const;
    QCoro::Task<QList<WorkspaceFile>> scanDirectory(QString folderPath) const;

    // The shallow listing itself, on the caller's thread: no dot entries, none of the reserved
    // names ("CLAUDE.md", "GEMINI.md", "AGENTS.md", "NOTES.md"), links not followed, stable
    // sort newest first. A missing or unreadable folder gives an empty list.
    static QList<WorkspaceFile> scan(const QString &folderPath);

private:
    QString m_sandboxesFolder;
};

/*
 * Writes and removes the files a command needs while it runs. Files are written in list order; on
 * the first failure the earlier files, and the failing one if this call created it, are removed
 * before CLICommandError is thrown.
 */
#include "connectors/CLICommand.h"

#include "platform/PrivateFolder.h"

#include <QFile>
#include <QFileInfo>

void CLICommand::writeTemporaryFiles() const
{
    for (qsizetype i = 0; i < temporaryFiles.size(); ++i) {
        const CLITemporaryFile &file = temporaryFiles.at(i);
        PrivateFolder::makePath(QFileInfo(file.path).absolutePath());
        QFile out(file.path);
        // NewOnly: never write through a link or over a file someone placed in the folder.
        bool ok = out.open(
            QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // When the open failed because the path already existed, that file is not this call's, so
        // only a file created here is removed.
        const bool created = ok;
        ok = ok && out.write(file.contents) == file.contents.size() && out.flush();
        if (!ok) {
            const QString reason = out.errorString();
            out.close();
            for (qsizetype j = 0; j < i; ++j)
                QFile::remove(temporaryFiles.at(j).path);
            if (created)
                QFile::remove(file.path);
            throw CLICommandError(QStringLiteral("Could not write %1: %2").arg(file.path, reason));
        }
    }
}

void CLICommand::removeTemporaryFiles() const noexcept
{
    for (const CLITemporaryFile &file : temporaryFiles)
        QFile::remove(file.path);
}

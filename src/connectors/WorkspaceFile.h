#pragma once

#include <QDateTime>
#include <QString>

// One entry of a listed folder (a file or a folder; folders are not descended into).
struct WorkspaceFile
{
    QString id; // always filePath
    QString fileName;
    QString filePath; // the listed folder, "/", fileName
    qint64 fileSize = 0;
    QDateTime modifiedDate; // invalid when the file system reports none (sorts last)
    bool isDirectory = false;

    bool operator==(const WorkspaceFile &) const = default;
};

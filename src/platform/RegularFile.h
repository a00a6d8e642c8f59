#pragma once

#include <QFile>
#include <QString>

// Opens `path` for reading only when it is a regular file once symbolic links are followed.
// The file is opened without blocking and checked on the open descriptor, so a pipe, device or
// socket put in its place is never read and cannot stall the caller. Whether `file` is open.
bool openRegularFile(QFile &file, const QString &path);

#pragma once

#include <QString>

// Opens a local file with the desktop's default application, or shows it selected in the
// file manager. Callers decide which paths may be passed; this layer does not check them.
class FileOpener
{
public:
    virtual ~FileOpener() = default;
    // Whether the desktop accepted the request.
    virtual bool openFile(const QString &path) = 0;
    virtual bool revealFile(const QString &path) = 0;
};

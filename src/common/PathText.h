#pragma once

#include <QString>

// Path texts compared and cut as plain text, without touching the file system.
namespace PathText {

// The last component of `path`: trailing "/" are ignored, "/" stays "/", a path without "/" is
// itself; the empty path gives the empty text.
QString lastPathComponent(QString path);

// `path` with the home folder at its start written "~": only the home folder itself and paths
// under home + "/" are abbreviated ("/home/al" is not the start of "/home/alice"). A home of
// "/" or empty abbreviates nothing; trailing "/" of `home` are ignored.
QString abbreviatingHome(const QString &path, QString home);

} // namespace PathText

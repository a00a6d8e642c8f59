#pragma once

#include <QString>

// Symbol names and size texts shown beside files in the chat screen. Pure; any thread.
namespace FileDisplay {

// The text after the last "." of the last path component, lower-cased; empty without one.
QString extensionOf(const QString &path);

// The symbol of a file in the completion list and the workspace panel, by the extension of
// the last path component (case-insensitive); "doc" when the extension is unknown or absent.
QString fileIconName(const QString &path);

// The symbol of a workspace artifact card. Its table differs from fileIconName's on purpose
// (it knows video, PDF and archives, not "log" or "heic").
QString artifactIconName(const QString &fileName);

// "1023 B", "1 KB" (rounded down), "1.5 MB"; units are powers of 1024, no larger unit,
// independent of the locale.
QString formatFileSize(qint64 bytes);

} // namespace FileDisplay

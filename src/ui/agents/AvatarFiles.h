#pragma once

#include <QCoro/QCoroTask>
#include <QImage>
#include <QString>

// The avatars folder (AppPaths::dataFolder() + "/avatars/") and the files in it: flat, custom
// avatar images named newId() + "." + extension, never deleted. The folder and the images are
// private to this user (0700 and 0600).
namespace AvatarFiles {

inline constexpr int kMaxSourceSide = 8192;
inline constexpr qint64 kMaxSourceBytes = 50LL * 1024 * 1024;
inline constexpr int kMaxStoredSide = 1024;

QString folder();

// The path of a custom avatar file. A name that is not a bare file name (a separator, "." or
// "..") gives the empty text, so a stored avatar can never point outside the folder.
QString customImagePath(const QString &fileName);

// Reads an image the user picked, refusing (AvatarImportError) what is not a PNG or JPEG whose
// content matches its extension (any case: png, jpg, jpeg), and what is over 8192 px on a side
// (from the header, before decoding) or over 50 MB. Applies the EXIF orientation.
QImage readCheckedImage(const QString &sourcePath, QByteArray *format = nullptr);

// Imports a picked image as a custom avatar: checks and decodes it as readCheckedImage does,
// scales it down (never up) to at most 1024 px on its longer side, re-encodes it in its own
// format and writes it atomically as newId() + "." + the lower-cased extension, creating the
// folder. Returns the new file name; throws AvatarImportError, having stored nothing. Blocking:
// call it off the GUI thread, or through importCustomImageAsync.
QString importCustomImage(const QString &sourcePath);

// importCustomImage on a worker thread.
QCoro::Task<QString> importCustomImageAsync(QString sourcePath);

// Writes PNG data atomically as a new custom avatar file; the new name. Throws
// AvatarImportError(writeFailed).
QString writeCustomPng(const QImage &image);

} // namespace AvatarFiles

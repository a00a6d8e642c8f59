#pragma once

#include <QByteArray>
#include <QString>

class QSaveFile;

// Files only this user may read or write (mode 0600): the database, the instruction and notes
// files written for the command-line tools, stored attachments and avatars. Files the user
// exports to a place of their choosing are not private files.
namespace PrivateFile {

// Opens `file` for writing and makes what it writes private, whatever the umask or the mode of
// a file it replaces. A symbolic link at the file's path is removed first, so the link is
// replaced and whatever it points at is neither written nor has its mode changed.
bool open(QSaveFile &file);

// Writes `contents` to `path` at once (a reader sees the old file or the new one) as a private
// file, as `open` does. On failure `error` (when given) says why and nothing is left behind.
bool write(const QString &path, const QByteArray &contents, QString *error = nullptr);

// Copies `source` to `destination`, which must not exist, and makes the copy private: the
// source's own mode is not carried over. On failure `error` (when given) says why and no copy
// is left behind.
bool copy(const QString &source, const QString &destination, QString *error = nullptr);

// Creates `path` empty and private unless something is there already. True when there is a
// file at `path` afterwards.
bool create(const QString &path, QString *error = nullptr);

// Takes from the file at `path` (following links) every permission but its owner's reading and
// writing, as a file an earlier version left readable by others. Anything but a regular file is
// left alone. True unless a file there could not be tightened.
bool tighten(const QString &path, QString *error = nullptr);

} // namespace PrivateFile

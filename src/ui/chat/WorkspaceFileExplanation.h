#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The user message that asks the agents to explain one workspace file: a fixed request naming
// the file, followed by an excerpt of its text between two marker lines when the file can be
// read as text. Reading is bounded so a huge file, a device or a pipe never stalls the screen.
namespace WorkspaceFileExplanation {

// At most this many bytes are read from the file.
inline constexpr qsizetype kMaxBytes = 120000;
// At most this many user-perceived characters of the text are sent.
inline constexpr qsizetype kMaxCharacters = 30000;

// The first `kMaxCharacters` user-perceived characters of `bytes` decoded strictly as UTF-8.
// `truncated` says the bytes stop at the read limit: then only a sequence (or a character
// cluster) cut by that limit is dropped; anything else that is not UTF-8 gives nothing.
std::optional<QString> excerpt(QByteArray bytes, bool truncated);

// The excerpt of the file at `path`; nothing unless it is a regular file (symbolic links
// followed) that can be read and holds UTF-8 text.
std::optional<QString> readExcerpt(const QString &path);

// The whole message for the file at `path`.
QString prompt(const QString &path);

} // namespace WorkspaceFileExplanation

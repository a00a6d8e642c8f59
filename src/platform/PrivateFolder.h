#pragma once

#include <QString>

// Folders only this user may enter: the sign-in scripts and the single-instance socket live in
// one, so that no other account can swap a script or listen in place of the running app. The
// data folder and the folders the application makes in it are private too, so that no other
// account reads the conversations, memories and instructions kept there.
namespace PrivateFolder {

// $XDG_RUNTIME_DIR/colloquin when the runtime folder exists, else `fallback`. Not created.
QString runtime(const QString &fallback);

// Makes `path` (its parent must exist) with mode 0700, or accepts it when it already is a folder
// of this user, tightening its mode to 0700. A symbolic link, a file or another user's folder
// is refused. On failure `error` (when given) says why.
bool ensure(const QString &path, QString *error = nullptr);

// Makes `path` a folder only this user may enter, for the application's own folders (the data
// folder and those it makes under it). Every missing folder along `path` is made with mode 0700
// whatever the umask; folders above `base` that exist already are left as they are, while
// `base`, `path` and every folder between them are tightened to 0700 when looser, so that a
// folder an earlier version left open to others is closed the next time it is used. Symbolic
// links are followed (the user may keep the data elsewhere). `base` is `path` itself when empty
// or not `path` or one of its parents. False, with `error` (when given) saying why, when `path`
// is no folder at the end or one of them could not be made or tightened.
bool makePath(const QString &path, const QString &base = QString(), QString *error = nullptr);

} // namespace PrivateFolder

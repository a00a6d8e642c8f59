#pragma once

#include <QString>

// Folders only this user may enter: the sign-in scripts and the single-instance socket live in
// one, so that no other account can swap a script or listen in place of the running app.
namespace PrivateFolder {

// $XDG_RUNTIME_DIR/colloquin when the runtime folder exists, else `fallback`. Not created.
QString runtime(const QString &fallback);

// Makes `path` (its parent must exist) with mode 0700, or accepts it when it already is a folder
// of this user, tightening its mode to 0700. A symbolic link, a file or another user's folder
// is refused. On failure `error` (when given) says why.
bool ensure(const QString &path, QString *error = nullptr);

} // namespace PrivateFolder

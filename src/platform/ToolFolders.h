#pragma once

#include <QString>
#include <QStringList>

// Folders where the command-line AI tools get installed outside the user's PATH, searched by
// detection and appended to every tool's search path.
namespace ToolFolders {

// In search order, with "~" already replaced by `home`: /opt/homebrew/bin, /usr/local/bin,
// /usr/bin, ~/.local/bin, ~/.npm-global/bin, ~/.cargo/bin, ~/.bun/bin, ~/.volta/bin, /snap/bin,
// then every ~/.nvm/versions/node/<version>/bin that exists, newest version first.
QStringList fixedFolders(const QString &home);

} // namespace ToolFolders

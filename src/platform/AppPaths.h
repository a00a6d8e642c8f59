#pragma once

#include <QString>

#include <optional>

// Where the application keeps its files: $XDG_DATA_HOME/ColloquinAI (~/.local/share/ColloquinAI
// when XDG_DATA_HOME is unset).
namespace AppPaths {

inline constexpr char kAppIdentifier[] = "org.colloquin.Colloquin";

// The data folder's path; not created.
QString dataFolder();

// Creates the data folder with its parents, or tightens it, so that only this user may enter it
// (mode 0700); the path, or nothing when it cannot be created or made private.
std::optional<QString> ensureDataFolder();

// The database file inside the data folder.
QString databaseFile();

} // namespace AppPaths

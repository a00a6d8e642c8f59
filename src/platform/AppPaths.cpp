/*
 * Builds the application's data folder and database paths from the XDG data location.
 * `ensureDataFolder` also creates the folder through PrivateFolder.
 */
#include "platform/AppPaths.h"

#include "platform/PrivateFolder.h"

#include <QDir>
#include <QStandardPaths>

namespace AppPaths {

QString dataFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // When Qt reports no data location, the XDG default under the home folder is used.
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/ColloquinAI");
}

std::optional<QString> ensureDataFolder()
{
    const QString folder = dataFolder();
    if (!PrivateFolder::makePath(folder))
        return std::nullopt;
    return folder;
}

QString databaseFile()
{
    return dataFolder() + QStringLiteral("/Colloquin.db");
}

} // namespace AppPaths

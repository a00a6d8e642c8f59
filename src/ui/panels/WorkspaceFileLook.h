#pragma once

#include "ui/common/ThemeColors.h"

#include <QDateTime>
#include <QString>

// How a workspace entry looks in the workspace panel. Pure; any thread.
namespace WorkspaceFileLook {

// The icon colour by the name's extension (lower-cased): swift orange, py blue, js and ts
// yellow, md purple, data formats green, pictures pink, anything else the secondary colour
// ("bmp" included, though it is previewed as a picture).
ColorToken fileIconColor(const QString &fileName);

// "M/d HH:mm" in the local time zone; empty for a time the file system did not report.
QString dateText(const QDateTime &modified);

} // namespace WorkspaceFileLook

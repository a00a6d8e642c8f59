/*
 * Maps a file name to its icon colour and a modification time to its short display text, relying
 * on FileDisplay for the extension and the icon name.
 */
#include "ui/panels/WorkspaceFileLook.h"

#include "ui/chat/FileDisplay.h"

#include <QHash>
#include <QLocale>

namespace WorkspaceFileLook {

ColorToken fileIconColor(const QString &fileName)
{
    // The table is built once, on the first call.
    static const QHash<QString, ColorToken> colours = [] {
        QHash<QString, ColorToken> table;
        table.insert(QStringLiteral("swift"), ColorToken::Orange);
        table.insert(QStringLiteral("py"), ColorToken::Blue);
        for (const char *extension : {"js", "ts"})
            table.insert(QString::fromLatin1(extension), ColorToken::Yellow);
        table.insert(QStringLiteral("md"), ColorToken::Purple);
        for (const char *extension : {"json", "yaml", "yml", "toml", "xml"})
            table.insert(QString::fromLatin1(extension), ColorToken::Green);
        return table;
    }();
    // Whatever the row shows the photo icon for is pink.
    if (FileDisplay::fileIconName(fileName) == QLatin1String("photo"))
        return ColorToken::Pink;
    // The picture check comes before the table; an extension not in it falls back to the secondary
    // text colour, so notes.md is purple and main.cpp secondary.
    return colours.value(FileDisplay::extensionOf(fileName), ColorToken::SecondaryText);
}

QString dateText(const QDateTime &modified)
{
    if (!modified.isValid())
        return {};
    // Local time, formatted with the current locale: 5 March at 9:07 reads 3/5 09:07.
    return QLocale().toString(modified.toLocalTime(), QStringLiteral("M/d HH:mm"));
}

} // namespace WorkspaceFileLook

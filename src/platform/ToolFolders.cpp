#include "platform/ToolFolders.h"

#include <QDir>
#include <QVersionNumber>

#include <algorithm>

namespace ToolFolders {

QStringList fixedFolders(const QString &home)
{
    QStringList folders {
        QStringLiteral("/opt/homebrew/bin"),
        QStringLiteral("/usr/local/bin"),
        QStringLiteral("/usr/bin"),
        home + QStringLiteral("/.local/bin"),
        home + QStringLiteral("/.npm-global/bin"),
        home + QStringLiteral("/.cargo/bin"),
        home + QStringLiteral("/.bun/bin"),
        home + QStringLiteral("/.volta/bin"),
        QStringLiteral("/snap/bin"),
    };

    // nvm keeps one folder per installed Node version ("v20.11.1"); the newest one is the one
    // the user most likely installed the tools into last.
    const QDir nvm(home + QStringLiteral("/.nvm/versions/node"));
    QStringList versions = nvm.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    const auto parsed = [](const QString &name) {
        return QVersionNumber::fromString(name.startsWith(QLatin1Char('v')) ? name.mid(1) : name);
    };
    std::stable_sort(versions.begin(), versions.end(), [&](const QString &a, const QString &b) {
        const int order = QVersionNumber::compare(parsed(a), parsed(b));
        return order != 0 ? order > 0 : a > b;
    });
    for (const QString &version : versions)
        folders.append(nvm.absoluteFilePath(version) + QStringLiteral("/bin"));
    return folders;
}

} // namespace ToolFolders

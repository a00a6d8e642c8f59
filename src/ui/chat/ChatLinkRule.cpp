/*
 * Decides whether a link is live in two stages: isLive compares paths as text only, while
 * resolveForClick also resolves the file and the workspace on disk. Both stages share the scheme
 * checks and isInside, a prefix test on paths.
 */
#include "ui/chat/ChatLinkRule.h"

#include <QDir>
#include <QFileInfo>

namespace ChatLinkRule {

namespace {

bool isWebOrMail(const QUrl &target)
{
    const QString scheme = target.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        return !target.host().isEmpty();
    if (scheme == QLatin1String("mailto"))
        return !target.path().isEmpty();
    return false;
}

bool isLocalFileUrl(const QUrl &target)
{
    if (target.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) != 0)
        return false;
    const QString host = target.host();
    return host.isEmpty() || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
}

bool isInside(const QString &path, const QString &folder)
{
    if (folder.isEmpty() || path.isEmpty())
        return false;
    if (path == folder)
        return true;
    // The trailing slash stops sibling names from matching: with folder "/work", "/workshop/a"
    // fails while "/work/a" passes.
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix);
}

// The decoded absolute path of a local file URL with "." and ".." resolved textually.
QString cleanPathOf(const QUrl &target)
{
    const QString path = target.path(QUrl::FullyDecoded);
    // A relative path, or one holding a NUL character, yields empty, which isInside rejects.
    if (!path.startsWith(QLatin1Char('/')) || path.contains(QChar(0)))
        return {};
    return QDir::cleanPath(path);
}

} // namespace

bool isLive(const QUrl &target, const QString &workspacePath)
{
    if (!target.isValid())
        return false;
    if (isWebOrMail(target))
        return true;
    if (!isLocalFileUrl(target) || workspacePath.isEmpty())
        return false;
    return isInside(cleanPathOf(target), QDir::cleanPath(workspacePath));
}

std::optional<ClickTarget> resolveForClick(const QUrl &target, const QString &workspacePath)
{
    if (!isLive(target, workspacePath))
        return std::nullopt;
    // Web and mail links go out as the URL unchanged, with no file path.
    if (isWebOrMail(target))
        return ClickTarget {target, {}};
    // canonicalFilePath resolves every symbolic link and is empty for a missing file.
    const QString resolved = QFileInfo(cleanPathOf(target)).canonicalFilePath();
    // A missing workspace folder canonicalises to empty, so no file link resolves.
    const QString workspace = QFileInfo(workspacePath).canonicalFilePath();
    if (resolved.isEmpty() || !isInside(resolved, workspace))
        return std::nullopt;
    return ClickTarget {{}, resolved};
}

} // namespace ChatLinkRule

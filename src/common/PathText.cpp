/*
 * Plain text work on '/'-separated paths; both public functions first strip trailing slashes,
 * keeping a lone '/'.
 */
#include "common/PathText.h"

namespace {

QString withoutTrailingSlashes(QString path)
{
    // size > 1 keeps a root: "//" becomes "/", not empty.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

namespace PathText {

QString lastPathComponent(QString path)
{
    path = withoutTrailingSlashes(std::move(path));
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // "/a/b/" is stripped to "/a/b" and gives "b".
    if (slash < 0 || path == QLatin1String("/"))
        return path;
    return path.mid(slash + 1);
}

QString abbreviatingHome(const QString &path, QString home)
{
    home = withoutTrailingSlashes(std::move(home));
    if (home.isEmpty() || home == QLatin1String("/"))
        return path;
    // "/home/al/x" with home "/home/al" becomes "~/x".
    if (path == home || path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

} // namespace PathText

/*
 * Creates folders and tightens them to mode 0700 with POSIX calls. `ensure` checks a single folder
 * without following links and requires this user to own it. `makePath` walks every prefix of an
 * absolute path, creating each missing one through `makeOrTighten` and tightening only those at or
 * below `base`. `runtime` only chooses a path.
 */
#include "platform/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Makes `native` a folder (following links) with mode 0700; `tighten` also closes one that
// exists. An empty text when it is one, else why not.
QString makeOrTighten(const QByteArray &native, bool tighten)
{
    bool made = false;
    struct stat info
    {
    };
    // Only a missing entry is created. EEXIST from mkdir covers another process making it in
    // between, and the second stat reads whatever is there now.
    if (::stat(native.constData(), &info) != 0) {
        if (errno != ENOENT)
            return systemError();
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
            return systemError();
        made = true;
        if (::stat(native.constData(), &info) != 0)
            return systemError();
    }
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("not a folder");
    // A umask may have taken the owner's own permissions from a new folder.
    if ((made || tighten) && (info.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return systemError();
    return {};
}

} // namespace

namespace PrivateFolder {

QString runtime(const QString &fallback)
{
    const QString base = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!base.isEmpty() && QFileInfo(base).isDir())
        return base + QStringLiteral("/colloquin");
    return fallback;
}

bool ensure(const QString &path, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QByteArray native = QFile::encodeName(path);
    // Because the check uses lstat rather than stat, a symbolic link at the path is seen as a link
    // rather than followed, and the S_ISDIR test refuses it.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info
    {
    };
    if (::lstat(native.constData(), &info) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return fail(QStringLiteral("not a folder of this user"));
    if ((info.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    return true;
}

bool makePath(const QString &path, const QString &base, QString *error)
{
    // Both paths are made absolute and cleaned so the prefix test compares like with like. For
    // example, base "/d/x/" becomes "/d/x", which prefixes target "/d/x/y".
    const QString target = QDir::cleanPath(QDir(path).absolutePath());
    QString from = base.isEmpty() ? target : QDir::cleanPath(QDir(base).absolutePath());
    if (from != target && !target.startsWith(from + QLatin1Char('/')))
        from = target;
    // Each folder from the root down: "/a", "/a/b", ... then `target`.
    qsizetype end = 0;
    while (end < target.size()) {
        // Each pass moves to the next slash after the previous one. For "/a/b", the first search
        // starts at 1 and finds 2, giving "/a". The next finds none, so `end` becomes 4 and the
        // folder is "/a/b".
        end = target.indexOf(QLatin1Char('/'), end + 1);
        if (end < 0)
            end = target.size();
        const QString folder = target.left(end);
        // Every folder is a prefix of the target. A length of at least that of `from` therefore
        // selects `from` and the folders below it for tightening.
        const QString why = makeOrTighten(QFile::encodeName(folder), folder.size() >= from.size());
        if (!why.isEmpty()) {
            if (error)
                *error = folder + QStringLiteral(": ") + why;
            return false;
        }
    }
    return true;
}

} // namespace PrivateFolder

#include "platform/PrivateFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace PrivateFile {

namespace {

constexpr QFileDevice::Permissions kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool fail(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return false;
}

QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

bool open(QSaveFile &file)
{
    if (QFileInfo(file.fileName()).isSymLink())
        QFile::remove(file.fileName());
    // The pending file is renamed into place on commit, keeping the mode given here.
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!file.setPermissions(kPrivate)) {
        file.cancelWriting();
        return false;
    }
    return true;
}

bool write(const QString &path, const QByteArray &contents, QString *error)
{
    QSaveFile file(path);
    if (open(file) && file.write(contents) == contents.size() && file.commit())
        return true;
    return fail(error, file.errorString());
}

bool copy(const QString &source, const QString &destination, QString *error)
{
    QFile from(source);
    if (!from.copy(destination))
        return fail(error, from.errorString());
    // Qt gives the copy the source's mode; until it is changed here only the folder it is in
    // keeps it from others.
    if (!QFile::setPermissions(destination, kPrivate)) {
        QFile::remove(destination);
        return fail(error, QStringLiteral("cannot make %1 private").arg(destination));
    }
    return true;
}

bool create(const QString &path, QString *error)
{
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return true;
        return fail(error, systemError());
    }
    // A umask may have taken the owner's own permissions from the new file.
    const bool fixed = ::fchmod(fd, 0600) == 0;
    const QString why = fixed ? QString() : systemError();
    ::close(fd);
    return fixed || fail(error, why);
}

bool tighten(const QString &path, QString *error)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info
    {
    };
    if (::stat(native.constData(), &info) != 0)
        return errno == ENOENT || fail(error, systemError());
    if (!S_ISREG(info.st_mode))
        return true;
    const mode_t mode = info.st_mode & 07777;
    if ((mode & ~mode_t(0600)) == 0)
        return true;
    if (::chmod(native.constData(), mode & 0600) != 0)
        return fail(error, systemError());
    return true;
}

} // namespace PrivateFile

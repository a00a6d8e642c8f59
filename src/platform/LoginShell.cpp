/*
 * Finds the user's login shell and builds the arguments and quoting needed to run a script through
 * it. `program` tries the password database first, then $SHELL, then /bin/sh, and takes the first
 * candidate that `isUsableShell` accepts. `arguments` and `quoteFor` then shape the command line
 * for that shell.
 */
#include "platform/LoginShell.h"

#include <QFileInfo>

#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace LoginShell {

namespace {

bool isUsableShell(const QString &path)
{
    if (path.isEmpty() || !path.startsWith(QLatin1Char('/')))
        return false;
    const QFileInfo info(path);
    const QString name = info.fileName();
    // Accounts disabled with nologin or false carry such shells, and a script run through them
    // would not execute.
    if (name == QLatin1String("nologin") || name == QLatin1String("false"))
        return false;
    return info.isFile() && info.isExecutable();
}

QString shellFromPasswordDatabase()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system states no limit; 16384 bytes is used in that case.
    if (size <= 0)
        size = 16384;
    std::vector<char> buffer(static_cast<size_t>(size));
    passwd entry {};
    passwd *result = nullptr;
    // A non-zero return or a null result (no entry for this uid) gives an empty path, which
    // `isUsableShell` rejects.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 || !result
        || !result->pw_shell)
        return {};
    return QString::fromLocal8Bit(result->pw_shell);
}

} // namespace

QString program()
{
    const QString fromDatabase = shellFromPasswordDatabase();
    if (isUsableShell(fromDatabase))
        return fromDatabase;
    const QString fromEnvironment = qEnvironmentVariable("SHELL");
    if (isUsableShell(fromEnvironment))
        return fromEnvironment;
    return QStringLiteral("/bin/sh");
}

QStringList arguments(const QString &script)
{
    // -l starts a login shell so that the user's profile is read; -c runs the script.
    return {QStringLiteral("-lc"), script};
}

QString quote(const QString &value)
{
    QString quoted = value;
    // POSIX single quotes allow no escapes inside them, so each quote is written as: close the
    // quote, add an escaped quote, reopen. For example, it's becomes 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

bool isFish(const QString &shellProgram)
{
    return QFileInfo(shellProgram).fileName() == QLatin1String("fish");
}

QString quoteFor(const QString &shellProgram, const QString &value)
{
    if (!isFish(shellProgram))
        return quote(value);
    QString quoted = value;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace LoginShell

#pragma once

#include <QString>
#include <QStringList>

// The user's login shell, used where a tool must be found the way the user's own terminal
// would find it (version managers and PATH additions live in the login profile).
namespace LoginShell {

// The shell named in the password database; else $SHELL; else /bin/sh. A shell that does not
// exist, is not executable, or is a "no login" placeholder is passed over.
QString program();

// The arguments that run `script` in a login shell: "-lc" and the script.
QStringList arguments(const QString &script);

// `value` as one single-quoted shell word: every ' becomes '\'' so that nothing inside
// (quotes, $, backticks, spaces) is interpreted by the shell.
QString quote(const QString &value);

// Whether `shellProgram` is fish, whose syntax differs from the POSIX shells'.
bool isFish(const QString &shellProgram);

// `value` as one single-quoted word for `shellProgram`: quote() for POSIX shells; for fish,
// where a backslash escapes a quote or a backslash even inside single quotes, every \ and '
// inside is escaped with a backslash instead.
QString quoteFor(const QString &shellProgram, const QString &value);

} // namespace LoginShell

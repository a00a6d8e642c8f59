/*
 * Tests the shell helpers: LoginShell quoting, the login shell program and its arguments,
 * ToolFolders' fixed search folders, and TerminalLauncher's first candidate. Quoting is checked by
 * running /bin/sh, and fish when installed, and comparing what printf prints back with the
 * original value. The fish form is also pinned as literal strings. The folder test creates nvm
 * version folders in a throwaway home. The terminal test points TERMINAL at a fake script and
 * restores it afterwards.
 */
#include "platform/LoginShell.h"
#include "platform/TerminalLauncher.h"
#include "platform/ToolFolders.h"
#include "support/TempAppEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

class TestLoginShell : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void quoteSurvivesTheShell_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("plain") << QStringLiteral("/usr/bin/claude");
        QTest::newRow("spaces") << QStringLiteral("/home/a b/my tools/codex");
        QTest::newRow("single quotes") << QStringLiteral("/home/o'brien/it's'/x");
        // $, command substitution, backticks and braces must all stay literal rather than expand.
        QTest::newRow("dollar and backticks") << QStringLiteral("$(touch pwned) `id` ${HOME} $HOME");
        QTest::newRow("double quotes and backslash") << QStringLiteral("a\"b\\c\\\"");
        QTest::newRow("semicolon and newline") << QStringLiteral("x; rm -rf /tmp/never\nsecond line");
        // An empty value must still form one empty word, so the output is just "|end".
        QTest::newRow("empty") << QString();
        QTest::newRow("non-ascii") << QStringLiteral("/home/ユーザー/😀");
        QTest::newRow("backslash before a quote") << QStringLiteral("a\\'; touch pwned; #");
        // A trailing backslash must not escape the closing quote.
        QTest::newRow("trailing backslash") << QStringLiteral("/odd dir\\");
    }
    void quoteSurvivesTheShell()
    {
        QFETCH(QString, value);
        QStringList shells {QStringLiteral("/bin/sh")};
        const QString fish = QStandardPaths::findExecutable(QStringLiteral("fish"));
        if (!fish.isEmpty())
            shells << fish;
        for (const QString &program : std::as_const(shells)) {
            // printf prints the word back unchanged only if the shell saw exactly one literal word.
            QProcess shell;
            shell.setWorkingDirectory(QDir::tempPath());
            shell.start(program,
                {QStringLiteral("-c"),
                    QStringLiteral("printf '%s|%s' ") + LoginShell::quoteFor(program, value)
                        + QStringLiteral(" end")});
            // The shell must finish within five seconds.
            QVERIFY(shell.waitForFinished(5000));
            QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()), value + QStringLiteral("|end"));
        }
        // For bash, quoteFor gives the same result as the plain POSIX quote.
        QCOMPARE(LoginShell::quoteFor(QStringLiteral("/bin/bash"), value), LoginShell::quote(value));
    }

    // fish reads \\ and \' as escapes even inside single quotes, so the POSIX form could close
    // the word early there. Written out for machines without fish to run the check above.
    void fishQuoting_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << QStringLiteral("/usr/bin/claude") << QStringLiteral("'/usr/bin/claude'");
        // Inside fish single quotes, a quote is written as \' and a backslash as \\.
        QTest::newRow("quote") << QStringLiteral("o'brien") << QStringLiteral("'o\\'brien'");
        // The value's backslash is doubled and its quote escaped, so the semicolon and # stay
        // inside the word.
        QTest::newRow("backslash before a quote")
            << QStringLiteral("a\\'; touch pwned; #") << QStringLiteral("'a\\\\\\'; touch pwned; #'");
        QTest::newRow("trailing backslash") << QStringLiteral("dir\\") << QStringLiteral("'dir\\\\'");
        // fish does not expand $ inside single quotes, so it needs no escape.
        QTest::newRow("dollar stays literal") << QStringLiteral("$HOME") << QStringLiteral("'$HOME'");
    }
    void fishQuoting()
    {
        QFETCH(QString, value);
        QFETCH(QString, quoted);
        QCOMPARE(LoginShell::quoteFor(QStringLiteral("/usr/local/bin/fish"), value), quoted);
    }

    void programIsAnExecutableShell()
    {
        const QString shell = LoginShell::program();
        QVERIFY(shell.startsWith(QLatin1Char('/')));
        QVERIFY(QFileInfo(shell).isExecutable());
        // The command follows -lc, so a login shell runs it.
        QCOMPARE(LoginShell::arguments(QStringLiteral("echo hi")),
            QStringList({QStringLiteral("-lc"), QStringLiteral("echo hi")}));
    }

    void fixedFoldersListNvmNewestFirst()
    {
        TempAppEnvironment env;
        const QString home = env.home();
        // The versions are chosen so that text order differs from version order: as text, v9 sorts
        // after v20 and v20.2.0 after v20.11.0.
        for (const char *version : {"v18.19.1", "v20.11.0", "v9.11.2", "v20.2.0"})
            QVERIFY(QDir().mkpath(
                home + QStringLiteral("/.nvm/versions/node/") + QLatin1String(version) + "/bin"));
        const QStringList folders = ToolFolders::fixedFolders(home);
        // Fixed system and home folders come first in this order, then the nvm bin folders, newest
        // version first.
        const QStringList expected {QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin"),
            QStringLiteral("/usr/bin"), home + "/.local/bin", home + "/.npm-global/bin", home + "/.cargo/bin",
            home + "/.bun/bin", home + "/.volta/bin", QStringLiteral("/snap/bin"),
            home + "/.nvm/versions/node/v20.11.0/bin", home + "/.nvm/versions/node/v20.2.0/bin",
            home + "/.nvm/versions/node/v18.19.1/bin", home + "/.nvm/versions/node/v9.11.2/bin"};
        QCOMPARE(folders, expected);
    }

    void terminalFromEnvironmentComesFirst()
    {
        TempAppEnvironment env;
        // The space in the path checks that the TERMINAL value is kept as one program path.
        const QString fake = env.root() + QStringLiteral("/my term");
        QFile file(fake);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nexit 0\n");
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // TERMINAL is saved so it can be restored. isNull tells an unset variable from one set to
        // empty.
        const QByteArray saved = qgetenv("TERMINAL");
        qputenv("TERMINAL", fake.toUtf8());
        const QList<QStringList> lines
            = TerminalLauncher::candidates(QStringLiteral("/run/x/script.command"));
        // It is restored before any assertion, so a failing check cannot leave the variable
        // changed.
        if (saved.isNull())
            qunsetenv("TERMINAL");
        else
            qputenv("TERMINAL", saved);
        QVERIFY(!lines.isEmpty());
        // The terminal named by TERMINAL comes first, followed by -e and the script path.
        QCOMPARE(lines.first(),
            QStringList({fake, QStringLiteral("-e"), QStringLiteral("/run/x/script.command")}));
    }
};

QTEST_GUILESS_MAIN(TestLoginShell)
#include "tst_LoginShell.moc"

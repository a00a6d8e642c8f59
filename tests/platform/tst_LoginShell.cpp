#include "platform/LoginShell.h"
#include "platform/TerminalLauncher.h"
#include "platform/ToolFolders.h"
#include "support/TempAppEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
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
        QTest::newRow("dollar and backticks") << QStringLiteral("$(touch pwned) `id` ${HOME} $HOME");
        QTest::newRow("double quotes and backslash") << QStringLiteral("a\"b\\c\\\"");
        QTest::newRow("semicolon and newline") << QStringLiteral("x; rm -rf /tmp/never\nsecond line");
        QTest::newRow("empty") << QString();
        QTest::newRow("non-ascii") << QStringLiteral("/home/ユーザー/😀");
    }
    void quoteSurvivesTheShell()
    {
        QFETCH(QString, value);
        // printf prints the word back unchanged only if the shell saw exactly one literal word.
        QProcess shell;
        shell.setWorkingDirectory(QDir::tempPath());
        shell.start(QStringLiteral("/bin/sh"),
            { QStringLiteral("-c"),
                QStringLiteral("printf '%s|%s' ") + LoginShell::quote(value) + QStringLiteral(" end") });
        QVERIFY(shell.waitForFinished(5000));
        QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()), value + QStringLiteral("|end"));
    }

    void programIsAnExecutableShell()
    {
        const QString shell = LoginShell::program();
        QVERIFY(shell.startsWith(QLatin1Char('/')));
        QVERIFY(QFileInfo(shell).isExecutable());
        QCOMPARE(LoginShell::arguments(QStringLiteral("echo hi")),
            QStringList({ QStringLiteral("-lc"), QStringLiteral("echo hi") }));
    }

    void fixedFoldersListNvmNewestFirst()
    {
        TempAppEnvironment env;
        const QString home = env.home();
        for (const char *version : { "v18.19.1", "v20.11.0", "v9.11.2", "v20.2.0" })
            QVERIFY(QDir().mkpath(
                home + QStringLiteral("/.nvm/versions/node/") + QLatin1String(version) + "/bin"));
        const QStringList folders = ToolFolders::fixedFolders(home);
        const QStringList expected { QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin"),
            QStringLiteral("/usr/bin"), home + "/.local/bin", home + "/.npm-global/bin", home + "/.cargo/bin",
            home + "/.bun/bin", home + "/.volta/bin", QStringLiteral("/snap/bin"),
            home + "/.nvm/versions/node/v20.11.0/bin", home + "/.nvm/versions/node/v20.2.0/bin",
            home + "/.nvm/versions/node/v18.19.1/bin", home + "/.nvm/versions/node/v9.11.2/bin" };
        QCOMPARE(folders, expected);
    }

    void terminalFromEnvironmentComesFirst()
    {
        TempAppEnvironment env;
        const QString fake = env.root() + QStringLiteral("/my term");
        QFile file(fake);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nexit 0\n");
        file.close();
        QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QByteArray saved = qgetenv("TERMINAL");
        qputenv("TERMINAL", fake.toUtf8());
        const QList<QStringList> lines
            = TerminalLauncher::candidates(QStringLiteral("/run/x/script.command"));
        if (saved.isNull())
            qunsetenv("TERMINAL");
        else
            qputenv("TERMINAL", saved);
        QVERIFY(!lines.isEmpty());
        QCOMPARE(lines.first(),
            QStringList({ fake, QStringLiteral("-e"), QStringLiteral("/run/x/script.command") }));
    }
};

QTEST_GUILESS_MAIN(TestLoginShell)
#include "tst_LoginShell.moc"

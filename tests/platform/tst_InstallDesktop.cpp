/*
 * Runs the desktop install script against throwaway home, data and config folders and checks what
 * it leaves behind. The checks cover a desktop entry with a correctly escaped Exec line, the icon,
 * an entry not writable by others, clean validation, registration as default handler for the URL
 * scheme, and in-place replacement on a second run. run starts a process with a given environment
 * and returns the merged output and exit code; readAll reads a file as UTF-8. A second test hides
 * two optional desktop tools from PATH and checks that the script reports them as skipped and
 * still succeeds.
 */
#include "support/TempAppEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The script is located relative to the source folder the build passes in.
const QString kScript = QStringLiteral(COLLOQUIN_SOURCE_DIR "/../scripts/install-desktop");
// Appended to the data-home folder to find the installed entry.
const QString kEntry = QStringLiteral("/applications/org.colloquin.Colloquin.desktop");

// exitCode stays -1 when the process times out or crashes, so any check for 0 fails.
struct Run
{
    int exitCode = -1;
    QString output;
};

Run run(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // After 60 seconds the default Run is returned: exit code -1 and empty output.
    if (!process.waitForFinished(60000))
        return {};
    // A crash reports -1 instead of whatever exitCode would hold.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAll())};
}

QString readAll(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives an empty string, so the later contains checks fail
    // instead of erroring.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

} // namespace

class TestInstallDesktop : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void registersEntryIconAndScheme_data()
    {
        QTest::addColumn<QString>("binary");
        QTest::addColumn<QString>("execLine");
        QTest::newRow("plain path") << "/opt/colloquin/bin/colloquin"
                                    << "Exec=/opt/colloquin/bin/colloquin %u";
        QTest::newRow("spaces and shell characters")
            << "/home/a b/build $x/col`id`\"q\\%"
            << "Exec=\"/home/a b/build \\\\$x/col\\\\`id\\\\`\\\\\"q\\\\\\\\%%\" %u";
    }
    void registersEntryIconAndScheme()
    {
        QFETCH(QString, binary);
        QFETCH(QString, execLine);
        TempAppEnvironment env;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", env.home());
        environment.insert("XDG_DATA_HOME", env.dataHome());
        environment.insert("XDG_CONFIG_HOME", env.root() + "/config");
        const Run installed = run(kScript, {binary}, environment);
        // The script's output is printed if it fails.
        QVERIFY2(installed.exitCode == 0, qPrintable(installed.output));

        const QString entry = env.dataHome() + kEntry;
        QVERIFY(readAll(entry).split('\n').contains(execLine));
        QVERIFY(
            QFileInfo::exists(env.dataHome() + "/icons/hicolor/scalable/apps/org.colloquin.Colloquin.svg"));
        // The entry must not be writable by other users.
        QCOMPARE(QFileInfo(entry).permissions() & QFileDevice::WriteOther, QFileDevice::Permissions());

        const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
        // QSKIP ends the test here, so the scheme-handler checks run only when the validator is
        // present too.
        if (validator.isEmpty())
            QSKIP("desktop-file-validate is not installed (scripts/install-deps installs it)");
        const Run validated = run(validator, {entry}, environment);
        // The validator must exit 0 and print nothing, so warnings fail the test as well.
        QVERIFY2(
            validated.exitCode == 0 && validated.output.trimmed().isEmpty(), qPrintable(validated.output));

        const QString xdgMime = QStandardPaths::findExecutable("xdg-mime");
        if (xdgMime.isEmpty())
            QSKIP("xdg-mime is not installed (scripts/install-deps installs it)");
        // xdg-mime reads the throwaway XDG folders from the environment, so it reports only what
        // the script registered there.
        const Run query = run(xdgMime, {"query", "default", "x-scheme-handler/colloquin"}, environment);
        QCOMPARE(query.output.trimmed(), QStringLiteral("org.colloquin.Colloquin.desktop"));
        // update-desktop-database writes mimeinfo.cache, so its presence shows the database was
        // refreshed.
        QVERIFY(QFileInfo::exists(env.dataHome() + "/applications/mimeinfo.cache"));

        // Running it again replaces the entry in place.
        QCOMPARE(run(kScript, {binary}, environment).exitCode, 0);
        QVERIFY(readAll(entry).split('\n').contains(execLine));
        // No hidden leftover copies of the entry may remain in the folder after the rerun.
        QCOMPARE(
            QDir(env.dataHome() + "/applications").entryList({".org.colloquin*"}, QDir::Hidden | QDir::Files),
            QStringList());
    }

    void missingToolsAreSkipped()
    {
        TempAppEnvironment env;
        // A PATH with everything of /usr/bin except the two desktop tools.
        QTemporaryDir bin;
        // Hiding these two tools makes the script take its "not found" paths.
        const QStringList skipped {"update-desktop-database", "xdg-mime"};
        for (const QString &name :
            QDir("/usr/bin").entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
            if (!skipped.contains(name))
                QFile::link("/usr/bin/" + name, bin.path() + "/" + name);
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("PATH", bin.path());
        environment.insert("HOME", env.home());
        environment.insert("XDG_DATA_HOME", env.dataHome());
        environment.insert("XDG_CONFIG_HOME", env.root() + "/config");
        // The script is started through /bin/bash by full path, and the binary path given need not
        // exist.
        const Run installed = run("/bin/bash", {kScript, "/usr/local/bin/colloquin"}, environment);
        QVERIFY2(installed.exitCode == 0, qPrintable(installed.output));
        QVERIFY(installed.output.contains("update-desktop-database not found, skipped"));
        QVERIFY(installed.output.contains("xdg-mime not found, skipped"));
        QVERIFY(readAll(env.dataHome() + kEntry).contains("Exec=/usr/local/bin/colloquin %u"));
        // Without xdg-mime, nothing writes a mimeapps.list into the config folder.
        QVERIFY(!QFileInfo::exists(env.root() + "/config/mimeapps.list"));
    }
};

QTEST_GUILESS_MAIN(TestInstallDesktop)
#include "tst_InstallDesktop.moc"

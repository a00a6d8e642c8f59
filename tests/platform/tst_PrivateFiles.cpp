/*
 * Tests the private-file helpers by making folders and files with chosen modes in a temporary
 * root, calling PrivateFolder or PrivateFile, and then reading back permission bits with stat and
 * contents with QFile. The makePath test is table-driven. Each row sets a umask, makes folders
 * below the root, and lists which folders must end at 0700 and which must stay 0755. The file
 * tests check that write, open, copy and create leave owner-only modes, that a link is followed
 * for a folder but replaced for a file, and that a failure returns false with an error text.
 */
#include "platform/PrivateFile.h"
#include "platform/PrivateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// -1 when there is nothing at `path`; links are followed.
int mode(const QString &path)
{
    // Zero-initialised so no field is indeterminate; st_mode is read only after stat succeeds.
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // Keeps the permission bits plus setuid, setgid and sticky, and drops the file-type bits, so a
    // regular file chmod'ed to 0644 compares equal to 0644.
    return int(info.st_mode & 07777);
}

void makeFolder(const QString &path, int folderMode)
{
    QVERIFY(QDir().mkpath(path));
    // The chmod comes after mkpath because mkpath's modes are reduced by the umask; only the last
    // folder of the path gets folderMode.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(folderMode)) == 0);
}

void makeFile(const QString &path, const QByteArray &contents, int fileMode)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(contents), contents.size());
    file.close();
    // The chmod runs after the file is written and closed, so the mode is exact whatever the
    // umask, and a 0400 file can still be given contents first.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(fileMode)) == 0);
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    // The marker can never equal real or empty test contents, so a file that cannot be opened
    // fails the comparison instead of passing as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Sets the process umask for one scope; these tests run on one thread.
class Umask
{
public:
    // umask returns the previous mask, which is kept for the destructor.
    explicit Umask(mode_t mask)
        : m_saved(::umask(mask))
    {
    }
    // Also runs when a QVERIFY inside the scope returns early, so a failed row does not leave its
    // mask on later tests.
    ~Umask() { ::umask(m_saved); }

private:
    mode_t m_saved;
};

} // namespace

class TestPrivateFiles : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Folders are named from the temporary root: "open" exists with mode 0755 beforehand, the
    // others are missing. `base` empty means the call without one.
    void makePath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("base");
        QTest::addColumn<int>("umask");
        QTest::addColumn<QStringList>("closed"); // 0700 afterwards
        QTest::addColumn<QStringList>("untouched"); // still 0755

        // With umask 022 a plain mkpath would give 0755, yet every created folder must end at
        // 0700.
        QTest::newRow("fresh, with missing parents")
            << "data/app/sub"
            << "" << 022 << QStringList {"data", "data/app", "data/app/sub"} << QStringList {};
        // Under this mask a 0777 mkdir yields 0400, owner read only, and nothing could be created
        // inside such a data folder.
        QTest::newRow("umask without the owner's bits")
            << "data/app"
            << "" << 0377 << QStringList {"data", "data/app"} << QStringList {};
        QTest::newRow("existing folder left open is closed")
            << "open"
            << "" << 022 << QStringList {"open"} << QStringList {};
        QTest::newRow("existing parent is left as it is")
            << "open/app"
            << "" << 022 << QStringList {"open/app"} << QStringList {"open"};
        // Naming "open" as base adds the existing folder to what gets closed.
        QTest::newRow("base and what is under it are closed")
            << "open/one/two"
            << "open" << 022 << QStringList {"open", "open/one", "open/one/two"} << QStringList {};
        // A base that is not above the path has no effect, so "open" keeps its 0755.
        QTest::newRow("base outside the path is ignored")
            << "open/one"
            << "elsewhere" << 022 << QStringList {"open/one"} << QStringList {"open"};
    }
    void makePath()
    {
        QFETCH(QString, path);
        QFETCH(QString, base);
        QFETCH(int, umask);
        QFETCH(QStringList, closed);
        QFETCH(QStringList, untouched);
        QTemporaryDir root;
        makeFolder(root.filePath("open"), 0755);
        QString error;
        {
            // Masking with 0777 keeps the row's value within permission bits before the cast.
            Umask mask(mode_t(umask & 0777));
            QVERIFY2(PrivateFolder::makePath(
                         root.filePath(path), base.isEmpty() ? QString() : root.filePath(base), &error),
                qPrintable(error));
        }
        for (const QString &folder : closed)
            QCOMPARE(mode(root.filePath(folder)), 0700);
        for (const QString &folder : untouched)
            QCOMPARE(mode(root.filePath(folder)), 0755);
        // The root sits above every listed folder and must also end owner-only.
        QCOMPARE(mode(root.path()), 0700); // the temporary root, above everything
    }

    void makePathFollowsALinkAndRefusesAFile()
    {
        QTemporaryDir root;
        makeFolder(root.filePath("elsewhere/data"), 0755);
        // On Unix QFile::link makes a symbolic link, so "data" points at the 0755 folder
        // elsewhere.
        QVERIFY(QFile::link(root.filePath("elsewhere/data"), root.filePath("data")));
        QVERIFY(PrivateFolder::makePath(root.filePath("data")));
        QCOMPARE(mode(root.filePath("elsewhere/data")), 0700);

        makeFile(root.filePath("file"), "x", 0644);
        QString error;
        // "file/sub" cannot be made because "file" is not a folder.
        QVERIFY(!PrivateFolder::makePath(root.filePath("file/sub"), QString(), &error));
        QVERIFY(!error.isEmpty());
        // A path naming an existing file also fails, and the file's mode must stay 0644.
        QVERIFY(!PrivateFolder::makePath(root.filePath("file"), QString(), &error));
        QCOMPARE(mode(root.filePath("file")), 0644);
    }

    void writeIsPrivateWhateverWasThere()
    {
        QTemporaryDir root;
        const QString fresh = root.filePath("fresh.md");
        QVERIFY(PrivateFile::write(fresh, "new"));
        QCOMPARE(mode(fresh), 0600);
        QCOMPARE(contents(fresh), QByteArray("new"));

        const QString open = root.filePath("open.md");
        makeFile(open, "old", 0644);
        QVERIFY(PrivateFile::write(open, "new"));
        QCOMPARE(mode(open), 0600);
        QCOMPARE(contents(open), QByteArray("new"));

        // A link put in the file's place is replaced; what it points at keeps its text and mode.
        const QString target = root.filePath("target.txt");
        makeFile(target, "user's own", 0644);
        const QString link = root.filePath("AGENTS.md");
        QVERIFY(QFile::link(target, link));
        QVERIFY(PrivateFile::write(link, "instructions"));
        QVERIFY(!QFileInfo(link).isSymLink());
        QCOMPARE(contents(link), QByteArray("instructions"));
        QCOMPARE(mode(link), 0600);
        QCOMPARE(contents(target), QByteArray("user's own"));
        QCOMPARE(mode(target), 0644);

        QString error;
        // The parent folder is missing, so write must fail and report why.
        QVERIFY(!PrivateFile::write(root.filePath("missing/x.md"), "x", &error));
        QVERIFY(!error.isEmpty());
    }

    void openedSaveFileIsPrivate()
    {
        QTemporaryDir root;
        const QString path = root.filePath("avatar.png");
        makeFile(path, "old", 0664);
        QSaveFile file(path);
        // The 0664 file is handed to PrivateFile::open before any write; after commit the file at
        // the path must be 0600, not 0664.
        QVERIFY(PrivateFile::open(file));
        file.write("new");
        QVERIFY(file.commit());
        QCOMPARE(mode(path), 0600);
    }

    void copyDropsTheSourceMode()
    {
        QTemporaryDir root;
        const QString source = root.filePath("source.pdf");
        makeFile(source, "content", 0755);
        const QString copy = root.filePath("copy.pdf");
        // The 0755 source would give an executable copy if its mode were carried over.
        QVERIFY(PrivateFile::copy(source, copy));
        QCOMPARE(mode(copy), 0600);
        QCOMPARE(contents(copy), QByteArray("content"));
        QCOMPARE(mode(source), 0755);

        QString error;
        QVERIFY(!PrivateFile::copy(source, copy, &error)); // the destination exists
        QVERIFY(!PrivateFile::copy(root.filePath("gone.pdf"), root.filePath("other.pdf"), &error));
        QVERIFY(!error.isEmpty());
        // A copy from a missing source must leave nothing at the destination.
        QVERIFY(!QFile::exists(root.filePath("other.pdf")));
    }

    // Every tightened value equals the old mode ANDed with 0600, for example 0755 gives 0600 and
    // 0400 stays 0400. Create keeps an existing file's mode and contents, and a new file gets
    // 0600.
    void createAndTighten_data()
    {
        QTest::addColumn<int>("before"); // -1: nothing there
        QTest::addColumn<int>("created");
        QTest::addColumn<int>("tightened");
        QTest::newRow("nothing there") << -1 << 0600 << 0600;
        QTest::newRow("readable by all") << 0644 << 0644 << 0600;
        QTest::newRow("writable by the group") << 0660 << 0660 << 0600;
        QTest::newRow("executable") << 0755 << 0755 << 0600;
        QTest::newRow("already private") << 0600 << 0600 << 0600;
        QTest::newRow("read-only stays read-only") << 0400 << 0400 << 0400;
    }
    void createAndTighten()
    {
        QFETCH(int, before);
        QFETCH(int, created);
        QFETCH(int, tightened);
        QTemporaryDir root;
        const QString path = root.filePath("Colloquin.db");
        if (before >= 0)
            makeFile(path, "rows", before);
        {
            // With umask 0 a default-mode new file could come out 0666, so the 0600 in the fresh
            // row shows that create sets the mode itself.
            Umask mask(0);
            QVERIFY(PrivateFile::create(path));
        }
        QCOMPARE(mode(path), created);
        // An existing file must keep its rows; a new one must be empty.
        QCOMPARE(contents(path), before >= 0 ? QByteArray("rows") : QByteArray());
        QVERIFY(PrivateFile::tighten(path));
        QCOMPARE(mode(path), tightened);
        QVERIFY(PrivateFile::tighten(root.filePath("Colloquin.db-wal"))); // nothing there
    }
};

QTEST_GUILESS_MAIN(TestPrivateFiles)
#include "tst_PrivateFiles.moc"

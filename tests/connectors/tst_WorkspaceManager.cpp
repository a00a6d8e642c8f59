/*
 * Tests how WorkspaceManager lists the top level of a session's folder under its root. make()
 * writes a five-byte file or a folder and then pins its modification time with utime, so the
 * ordering is fixed. listAllFiles returns entries newest first, and listFiles keeps only those at
 * or after a time. scanDirectory lists any given path. Session ids that are not a single plain
 * folder name list nothing.
 */
#include "connectors/WorkspaceManager.h"
#include "support/RunTask.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <sys/stat.h>
#include <utime.h>

namespace {

// A file (or folder) with the given modification time in seconds since the epoch.
void make(const QString &path, qint64 mtime, bool folder = false)
{
    if (folder) {
        QDir().mkpath(path);
    } else {
        QFile file(path);
        // Five bytes, so fileSize is 5 in the listing checks.
        file.open(QIODevice::WriteOnly);
        file.write("12345");
    }
    // Access and modification times are both set to mtime. This happens after the write, which
    // would otherwise move the time to now.
    struct utimbuf times
    {
        time_t(mtime), time_t(mtime)
    };
    ::utime(QFile::encodeName(path).constData(), &times);
}

QDateTime at(qint64 seconds)
{
    // UTC seconds, so `since` compares directly with the epoch times given to make().
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
}

QStringList names(const QList<WorkspaceFile> &files)
{
    QStringList list;
    for (const WorkspaceFile &file : files)
        list.append(file.fileName);
    return list;
}

} // namespace

class TestWorkspaceManager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listsTheWorkspaceNewestFirst()
    {
        QTemporaryDir root;
        const QString workspace = root.filePath(QStringLiteral("S1"));
        QDir().mkpath(workspace + QStringLiteral("/.git"));
        // NOTES.md, AGENTS.md, .hidden and .git exist but are absent from the expected listing,
        // while lowercase notes.md is listed.
        make(workspace + QStringLiteral("/NOTES.md"), 5000);
        make(workspace + QStringLiteral("/AGENTS.md"), 5000);
        make(workspace + QStringLiteral("/notes.md"), 1000);
        make(workspace + QStringLiteral("/.hidden"), 5000);
        make(workspace + QStringLiteral("/old.txt"), 2000);
        make(workspace + QStringLiteral("/new.txt"), 4000);
        QDir().mkpath(workspace + QStringLiteral("/sub"));
        // inner.txt is made before sub's time is pinned, because adding a file changes the
        // folder's modification time. inner.txt itself (4500) never appears, so the listing does
        // not descend into sub.
        make(workspace + QStringLiteral("/sub/inner.txt"), 4500);
        make(workspace + QStringLiteral("/sub"), 3000, true);
        // The link's own time is now, and it is not reported as a directory even though it points
        // at one.
        QFile::link(workspace + QStringLiteral("/sub"), workspace + QStringLiteral("/link"));

        const WorkspaceManager manager(root.path());
        const QList<WorkspaceFile> all = runTask(manager.listAllFiles(QStringLiteral("S1")));
        // The link's own time is "now", so it sorts first.
        QCOMPARE(names(all), (QStringList {"link", "new.txt", "sub", "old.txt", "notes.md"}));
        QVERIFY(all.at(2).isDirectory);
        QVERIFY(!all.at(0).isDirectory);
        QCOMPARE(all.at(1).filePath, workspace + QStringLiteral("/new.txt"));
        // A file's id is its full path.
        QCOMPARE(all.at(1).id, all.at(1).filePath);
        QCOMPARE(all.at(1).fileSize, 5);

        // At or after `since`, order kept.
        const QList<WorkspaceFile> recent = runTask(manager.listFiles(QStringLiteral("S1"), at(3000)));
        // Since 3000 keeps sub, whose time is exactly 3000, and drops old.txt (2000) and notes.md
        // (1000).
        QCOMPARE(names(recent), (QStringList {"link", "new.txt", "sub"}));
    }

    void missingFolderOrAFileGivesNothing()
    {
        QTemporaryDir root;
        const WorkspaceManager manager(root.path());
        QVERIFY(runTask(manager.listFiles(QStringLiteral("none"), at(0))).isEmpty());
        make(root.filePath(QStringLiteral("plain")), 100);
        // Scanning a plain file instead of a folder yields an empty list.
        QVERIFY(runTask(manager.scanDirectory(root.filePath(QStringLiteral("plain")))).isEmpty());
    }

    void sessionIdThatIsNotAPlainNameListsNothing_data()
    {
        QTest::addColumn<QString>("sessionId");
        // Each row would reach outside the session's own folder: the sandbox root's parent, the
        // root itself, a nested folder, or no folder.
        QTest::newRow("parent") << QStringLiteral("..");
        QTest::newRow("self") << QStringLiteral(".");
        QTest::newRow("nested") << QStringLiteral("S1/sub");
        QTest::newRow("empty") << QString();
    }
    void sessionIdThatIsNotAPlainNameListsNothing()
    {
        QFETCH(QString, sessionId);
        QTemporaryDir root;
        const QString sandboxes = root.filePath(QStringLiteral("sandboxes"));
        // outside.txt sits in the root's parent, which ".." would reach; top.txt and inner.txt
        // would be reached by "." and "S1/sub".
        make(root.filePath(QStringLiteral("outside.txt")), 100);
        QDir().mkpath(sandboxes + QStringLiteral("/S1/sub"));
        make(sandboxes + QStringLiteral("/S1/sub/inner.txt"), 100);
        make(sandboxes + QStringLiteral("/S1/top.txt"), 100);
        const WorkspaceManager manager(sandboxes);
        QVERIFY(runTask(manager.listAllFiles(sessionId)).isEmpty());
        QVERIFY(runTask(manager.listFiles(sessionId, at(0))).isEmpty());
    }

    void trailingSlashKeepsTwoSlashes()
    {
        QTemporaryDir root;
        make(root.filePath(QStringLiteral("a.txt")), 100);
        const WorkspaceManager manager(root.path());
        const QList<WorkspaceFile> files = runTask(manager.scanDirectory(root.path() + QLatin1Char('/')));
        QCOMPARE(files.size(), 1);
        // The name is appended after a '/' with no normalising, so a trailing slash in the scanned
        // path yields "//".
        QCOMPARE(files.first().filePath, root.path() + QStringLiteral("//a.txt"));
    }
};

QTEST_GUILESS_MAIN(TestWorkspaceManager)
#include "tst_WorkspaceManager.moc"

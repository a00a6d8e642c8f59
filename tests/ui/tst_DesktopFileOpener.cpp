/*
 * Tests DesktopFileOpener with a RecordingUrlOpener. Opening a file must hand over a file URL.
 * Revealing a file must call the file manager's ShowItems over the session bus when that service
 * is registered, or else open the folder that holds the file. The D-Bus tests skip without a
 * session bus. The fake service is unregistered before its test ends, which the folder test
 * depends on.
 */
#include "platform/gui/DesktopFileOpener.h"
#include "ui/ChatViewFakes.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QTest>

// Stands in for the file manager's D-Bus service on the test's private session bus.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // Each ShowItems call appends its URI list, so the tests can count the calls.
    QList<QStringList> shown;
    QStringList startupIds;

public Q_SLOTS:
    void ShowItems(const QStringList &uris, const QString &startupId)
    {
        shown << uris;
        startupIds << startupId;
    }
};

class TestDesktopFileOpener : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensFilesAsFileUrls()
    {
        RecordingUrlOpener urls;
        DesktopFileOpener opener(urls);
        // A path with a space and a non-ASCII letter must still give the same QUrl as
        // fromLocalFile.
        QVERIFY(opener.openFile(QStringLiteral("/tmp/a b/ü.txt")));
        QCOMPARE(urls.opened, QList<QUrl> {QUrl::fromLocalFile(QStringLiteral("/tmp/a b/ü.txt"))});
    }

    void revealsThroughTheFileManager()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            QSKIP("no session bus (scripts/test provides one)");
        FakeFileManager manager;
        QVERIFY(bus.registerObject(
            QStringLiteral("/org/freedesktop/FileManager1"), &manager, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));

        RecordingUrlOpener urls;
        DesktopFileOpener opener(urls);
        QVERIFY(opener.revealFile(QStringLiteral("/tmp/work space/out.txt")));
        QTRY_COMPARE(manager.shown.size(), 1);
        // The space reaches D-Bus percent-encoded.
        QCOMPARE(manager.shown[0], QStringList {QStringLiteral("file:///tmp/work%20space/out.txt")});
        QCOMPARE(manager.startupIds[0], QString());
        // Gives a late fallback to the URL opener time to show up before the test checks that none
        // came.
        QTest::qWait(50);
        QVERIFY(urls.opened.isEmpty());

        bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        QVERIFY(bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1")));
    }

    void opensTheFolderWithoutAFileManager()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            QSKIP("no session bus (scripts/test provides one)");
        // No file manager may be registered here, or the fallback would not be taken.
        QVERIFY(
            !bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.FileManager1")).value());
        RecordingUrlOpener urls;
        DesktopFileOpener opener(urls);
        QVERIFY(opener.revealFile(QStringLiteral("/tmp/work space/out.txt")));
        QTRY_COMPARE(urls.opened, QList<QUrl> {QUrl::fromLocalFile(QStringLiteral("/tmp/work space"))});
    }
};

QTEST_MAIN(TestDesktopFileOpener)
#include "tst_DesktopFileOpener.moc"

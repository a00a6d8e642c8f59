/*
 * Checks the main window's frame: title, default and minimum size, the widths and limits of the
 * sidebar and right panel, and that widening the window goes to the content area. A second case
 * shows the storage warning carrying the given path and error text and staying until its dismiss
 * button is clicked.
 */
#include "app/MainWindow.h"

#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTest>

class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void frame()
    {
        MainWindow window;
        QCOMPARE(window.windowTitle(), QStringLiteral("Colloquin"));
        QCOMPARE(window.size(), QSize(1200, 800));
        QCOMPARE(window.minimumSize(), QSize(900, 600));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.sidebar()->width(), 260);
        QCOMPARE(window.rightPanel()->width(), 300);
        QCOMPARE(window.sidebar()->minimumWidth(), 220);
        QCOMPARE(window.sidebar()->maximumWidth(), 320);
        QCOMPARE(window.rightPanel()->minimumWidth(), 250);
        QCOMPARE(window.rightPanel()->maximumWidth(), 400);
        QVERIFY(!window.storageWarning()->isVisible());

        // Widening the window gives the space to the conversation, within the side limits.
        window.resize(1600, 800);
        // Polled because the layout settles through the event loop; 1600 less at most 320 and 400
        // leaves about 880 for the content, above 600.
        QTRY_VERIFY(window.content()->width() > 600);
        QVERIFY(window.sidebar()->width() <= 320);
        QVERIFY(window.rightPanel()->width() <= 400);
    }

    void storageWarningStaysUntilDismissed()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.showStorageWarning(
            QStringLiteral("/data/Colloquin.db"), QStringLiteral("Failed to open database: disk I/O error"));
        QVERIFY(window.storageWarning()->isVisible());
        const QString text = window.storageWarning()->findChild<QLabel *>()->text();
        QVERIFY(text.contains(QStringLiteral("/data/Colloquin.db")));
        QVERIFY(text.contains(QStringLiteral("Failed to open database: disk I/O error")));
        // The short wait shows the warning does not hide itself right after being shown.
        QTest::qWait(50);
        QVERIFY(window.storageWarning()->isVisible());
        // Found by object name, so the button must keep the name "dismissStorageWarning".
        auto *dismiss = window.findChild<QPushButton *>(QStringLiteral("dismissStorageWarning"));
        QVERIFY(dismiss);
        dismiss->click();
        QVERIFY(!window.storageWarning()->isVisible());
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_MainWindow.moc"

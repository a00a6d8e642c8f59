#include "ui/common/GuardedDialog.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

class TestGuardedDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void guardedDialogRefusesEscapeAndClose()
    {
        GuardedDialog dialog;
        dialog.setDismissable(false);
        QSignalSpy finished(&dialog, &QDialog::finished);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.close());
        QVERIFY(dialog.isVisible());
        dialog.reject();
        QVERIFY(dialog.isVisible());
        QCOMPARE(finished.count(), 0);

        dialog.finish(QDialog::Accepted);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(finished.count(), 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));

        // Dismissable again, Escape works as usual.
        dialog.setDismissable(true);
        dialog.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    // A guarded sheet over a window does not cancel the application's quit.
    void quittingClosesIt()
    {
        QWidget window;
        window.show();
        auto *dialog = new GuardedDialog(&window);
        dialog->setDismissable(false);
        dialog->setWindowModality(Qt::WindowModal);
        dialog->open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        // Should the quit be refused, this ends the loop with another code.
        QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!dialog->isVisible());
        QVERIFY(!window.isVisible());
    }
};

QTEST_MAIN(TestGuardedDialog)
#include "tst_GuardedDialog.moc"

#include "ui/common/GuardedDialog.h"

#include <QSignalSpy>
#include <QTest>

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
};

QTEST_MAIN(TestGuardedDialog)
#include "tst_GuardedDialog.moc"

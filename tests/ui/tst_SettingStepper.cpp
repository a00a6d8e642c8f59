/*
 * Tests SettingStepper, a widget that shows a label and a qint64 value and steps it with up and
 * down buttons or arrow keys within a minimum and maximum. Each step emits stepped with the new
 * value. A value set from outside may lie beyond the range and is shown unchanged until the first
 * step moves it back inside. A button is disabled when no step in its direction can change the
 * value.
 */
#include "ui/common/SettingStepper.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <limits>

class TestSettingStepper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Steps add or subtract the step and then clamp: 98 + 5 = 103 becomes 100, and 7 - 5 = 2
    // becomes 5. A value above the range steps down to the maximum, not to start minus step. The
    // qint64 extremes step to the bound instead of overflowing.
    void stepsThenClamps_data()
    {
        QTest::addColumn<qint64>("minimum");
        QTest::addColumn<qint64>("maximum");
        QTest::addColumn<qint64>("step");
        QTest::addColumn<qint64>("start");
        QTest::addColumn<bool>("up");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("up inside the range") << 1LL << 10LL << 1LL << 2LL << true << 3LL;
        QTest::newRow("down reaches a lower bound of zero") << 0LL << 5LL << 1LL << 1LL << false << 0LL;
        QTest::newRow("stored above the range, down gives the maximum")
            << 1LL << 10LL << 1LL << 50LL << false << 10LL;
        QTest::newRow("stored below the range, up gives the minimum")
            << 5LL << 100LL << 1LL << -3LL << true << 5LL;
        QTest::newRow("step of five") << 5LL << 100LL << 5LL << 30LL << true << 35LL;
        QTest::newRow("step of five stops at the maximum") << 5LL << 100LL << 5LL << 98LL << true << 100LL;
        QTest::newRow("step of five stops at the minimum") << 5LL << 100LL << 5LL << 7LL << false << 5LL;
        QTest::newRow("largest stored value steps down without overflow")
            << 1LL << 10LL << 1LL << std::numeric_limits<qint64>::max() << false << 10LL;
        QTest::newRow("smallest stored value steps up without overflow")
            << 0LL << 5LL << 1LL << std::numeric_limits<qint64>::min() << true << 0LL;
    }
    void stepsThenClamps()
    {
        QFETCH(qint64, minimum);
        QFETCH(qint64, maximum);
        QFETCH(qint64, step);
        QFETCH(qint64, start);
        QFETCH(bool, up);
        QFETCH(qint64, expected);

        SettingStepper stepper(QStringLiteral("最大発言者数/ラウンド"), minimum, maximum, step);
        // Set before the spy exists; setValue itself emits no stepped signal, as the next test
        // shows.
        stepper.setValue(start);
        QSignalSpy stepped(&stepper, &SettingStepper::stepped);
        QToolButton *button = up ? stepper.upButton() : stepper.downButton();
        // A disabled button would ignore the click, so the stepping direction must be enabled.
        QVERIFY(button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(stepped.count(), 1);
        QCOMPARE(stepped.first().first().value<qint64>(), expected);
        QCOMPARE(stepper.value(), expected);
        QCOMPARE(stepper.valueText(), QString::number(expected));
    }

    void showsAStoredValueOutsideItsRangeUnchanged()
    {
        SettingStepper stepper(QStringLiteral("最大発言者数/ラウンド"), 1, 10);
        QSignalSpy stepped(&stepper, &SettingStepper::stepped);
        stepper.setValue(50);
        QCOMPARE(stepper.value(), 50);
        // The two child labels are found by their object names "value" and "label".
        QCOMPARE(stepper.findChild<QLabel *>(QStringLiteral("value"))->text(), QStringLiteral("50"));
        QCOMPARE(stepper.findChild<QLabel *>(QStringLiteral("label"))->text(),
            QStringLiteral("最大発言者数/ラウンド"));
        QCOMPARE(stepped.count(), 0);
        // Beyond the top there is nowhere further up, but stepping back in is possible.
        QVERIFY(!stepper.upButton()->isEnabled());
        QVERIFY(stepper.downButton()->isEnabled());

        // At the minimum of 1 only stepping up remains possible.
        stepper.setValue(1);
        QVERIFY(stepper.upButton()->isEnabled());
        QVERIFY(!stepper.downButton()->isEnabled());
    }

    void arrowKeysStepWithinTheBounds()
    {
        SettingStepper stepper(QStringLiteral("最大リトライ回数"), 0, 5);
        stepper.setValue(4);
        QSignalSpy stepped(&stepper, &SettingStepper::stepped);
        QTest::keyClick(&stepper, Qt::Key_Up);
        // The first Up reaches 5 and the Down returns to 4, giving two signals.
        QTest::keyClick(&stepper, Qt::Key_Up); // at the bound: ignored
        QTest::keyClick(&stepper, Qt::Key_Down);
        QCOMPARE(stepped.count(), 2);
        QCOMPARE(stepper.value(), 4);
    }
};

// QTEST_MAIN is used because these widgets need a QApplication.
QTEST_MAIN(TestSettingStepper)
#include "tst_SettingStepper.moc"

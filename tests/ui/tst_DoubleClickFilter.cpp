#include "ui/common/DoubleClickFilter.h"

#include <QTest>

namespace {

// A row that counts the presses it receives itself.
class Row : public QWidget
{
public:
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};

} // namespace

class TestDoubleClickFilter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runsOnTheSecondClickOnly()
    {
        Row row;
        row.resize(200, 40);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        int runs = 0;
        auto *filter = new DoubleClickFilter(&row, [&runs] { ++runs; });
        const QPoint at(20, 20);

        // A single click: the row has it, the action does not run.
        QTest::mouseClick(&row, Qt::LeftButton, {}, at);
        QTest::qWait(20);
        QCOMPARE(runs, 0);
        QCOMPARE(row.presses, 1);

        // A double click: the row still gets both presses (the default double-click handling
        // is a press), the action runs once.
        QTest::mouseDClick(&row, Qt::LeftButton, {}, at);
        QTRY_COMPARE(runs, 1);
        QCOMPARE(row.presses, 2);

        // The third press of a quick series is a plain press: nothing more runs.
        QTest::mousePress(&row, Qt::LeftButton, {}, at);
        QTest::mouseRelease(&row, Qt::LeftButton, {}, at);
        QTest::qWait(20);
        QCOMPARE(runs, 1);

        // Other buttons do not count.
        QTest::mouseDClick(&row, Qt::RightButton, {}, at);
        QTest::qWait(20);
        QCOMPARE(runs, 1);

        // A replaced action is the one that runs.
        int replaced = 0;
        filter->setAction([&replaced] { ++replaced; });
        QTest::mouseDClick(&row, Qt::LeftButton, {}, at);
        QTRY_COMPARE(replaced, 1);
        QCOMPARE(runs, 1);
    }
};

QTEST_MAIN(TestDoubleClickFilter)
#include "tst_DoubleClickFilter.moc"

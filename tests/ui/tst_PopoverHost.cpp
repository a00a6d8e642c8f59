/*
 * Checks how PopoverHost places a popup beside an anchor and when it closes. The static place() is
 * tested with plain rectangles against a fixed 1000 x 800 screen, so no widget is needed. The
 * other tests show a real window and a button, call popUp(), and compare the popup's global
 * geometry and edge with the anchor's mapped corners. The widget tests also spy on the closed
 * signal to check that one Escape or one outside click emits it exactly once.
 */
#include "ui/common/PopoverHost.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

class TestPopoverHost : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row's expected rectangle comes from three rules: centre the popup on the anchor, put it
    // 6 pixels below the anchor, and keep it 8 pixels inside the screen. In the first row the
    // anchor centre is 450, so x = 450 - 100 = 350, and y = 100 + 30 + 6 = 136.
    void placement_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("expected");
        QTest::addColumn<bool>("above");
        const QRect screen(0, 0, 1000, 800);
        Q_UNUSED(screen);
        // Screen 1000 x 800; 8 margin; 6 gap.
        QTest::newRow("under the anchor, centred")
            << QRect(400, 100, 100, 30) << QSize(200, 150) << QRect(350, 136, 200, 150) << false;
        // Below would start at 736 and end at 886, past the 792 limit, so the popup flips above
        // the anchor: y = 700 - 6 - 150 = 544.
        QTest::newRow("flips above near the bottom")
            << QRect(400, 700, 100, 30) << QSize(200, 150) << QRect(350, 544, 200, 150) << true;
        // Centred, the popup would start at 20 - 100 = -80, so it is pushed right to the 8-pixel
        // margin.
        QTest::newRow("kept inside on the left")
            << QRect(0, 100, 40, 30) << QSize(200, 150) << QRect(8, 136, 200, 150) << false;
        // Centred, the popup would span 880 to 1080, past 992, so it is moved left to x = 1000 - 8
        // - 200 = 792.
        QTest::newRow("kept inside on the right")
            << QRect(960, 100, 40, 30) << QSize(200, 150) << QRect(792, 136, 200, 150) << false;
        // There are 456 pixels below (792 - 336) and 286 above (300 - 6 - 8), and neither fits
        // 700. The larger side, below, wins, and the top is clamped to 792 - 700 = 92.
        QTest::newRow("no room either way: the larger side, clamped")
            << QRect(400, 300, 100, 30) << QSize(200, 700) << QRect(350, 92, 200, 700) << false;
    }
    // Calls the static placement directly with the table's screen, so the result does not depend
    // on the test machine's display.
    void placement()
    {
        QFETCH(QRect, anchor);
        QFETCH(QSize, size);
        QFETCH(QRect, expected);
        QFETCH(bool, above);
        const auto placed = PopoverHost::place(anchor, size, QRect(0, 0, 1000, 800));
        QCOMPARE(placed.geometry, expected);
        QCOMPARE(placed.edge == PopoverHost::Edge::Above, above);
    }

    void opensUnderItsAnchorAndClosesOnEscape()
    {
        QWidget window;
        window.resize(400, 300);
        auto *layout = new QVBoxLayout(&window);
        auto *anchor = new QPushButton(QStringLiteral("anchor"));
        layout->addWidget(anchor);
        layout->addStretch();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The popover is parented to the window, and its content is a label created here.
        PopoverHost popover(new QLabel(QStringLiteral("内容")), &window);
        QSignalSpy closed(&popover, &PopoverHost::closed);
        popover.popUp(anchor);
        QVERIFY(QTest::qWaitForWindowExposed(&popover));
        // This is the global point just under the anchor's lower edge, which is where the gap is
        // measured from.
        const QPoint anchorBottom = anchor->mapToGlobal(QPoint(0, anchor->height()));
        QCOMPARE(popover.edge(), PopoverHost::Edge::Below);
        QCOMPARE(popover.geometry().top(), anchorBottom.y() + PopoverHost::kGap);
        // A one-pixel tolerance allows for integer rounding when the two widths are centred
        // against each other.
        QVERIFY(
            qAbs(popover.geometry().center().x() - anchor->mapToGlobal(anchor->rect().center()).x()) <= 1);

        // Escape must both hide the popover and emit closed exactly once.
        QTest::keyClick(&popover, Qt::Key_Escape);
        QVERIFY(!popover.isVisible());
        QCOMPARE(closed.count(), 1);
    }

    void clickOutsideCloses()
    {
        QWidget window;
        window.resize(400, 300);
        auto *anchor = new QPushButton(QStringLiteral("anchor"), &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        PopoverHost popover(new QLabel(QStringLiteral("内容")), &window);
        QSignalSpy closed(&popover, &PopoverHost::closed);
        popover.popUp(anchor);
        QVERIFY(QTest::qWaitForWindowExposed(&popover));

        // A click inside leaves it open; one outside its rectangle closes it.
        QTest::mouseClick(&popover, Qt::LeftButton, {}, popover.rect().center());
        QVERIFY(popover.isVisible());
        // This point is in the popover's own coordinates, left of and below its rectangle, so it
        // counts as an outside click. The check then polls, since the hide may come after further
        // event processing.
        QTest::mouseClick(&popover, Qt::LeftButton, {}, QPoint(-20, popover.height() + 30));
        QTRY_VERIFY(!popover.isVisible());
        QCOMPARE(closed.count(), 1);
    }

    void flipsAboveAnAnchorAtTheScreenBottom()
    {
        QWidget window;
        const QRect available = window.screen()->availableGeometry();
        // The window's bottom sits near the bottom of the available screen area, so there is
        // little room under the button.
        window.setGeometry(available.left() + 50, available.bottom() - 120, 300, 80);
        auto *anchor = new QPushButton(QStringLiteral("anchor"), &window);
        anchor->setGeometry(10, 40, 100, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *content = new QLabel(QStringLiteral("内容"));
        // A content height of 300 cannot fit below the anchor, which forces the above placement.
        content->setMinimumSize(200, 300);
        PopoverHost popover(content, &window);
        popover.popUp(anchor);
        QCOMPARE(popover.edge(), PopoverHost::Edge::Above);
        // QRect::bottom() is inclusive, so bottom() + 1 is the first row under the popup, and it
        // must be one gap above the anchor's top.
        QCOMPARE(popover.geometry().bottom() + 1, anchor->mapToGlobal(QPoint(0, 0)).y() - PopoverHost::kGap);
    }
};

QTEST_MAIN(TestPopoverHost)
#include "tst_PopoverHost.moc"

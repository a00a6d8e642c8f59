/*
 * Checks the pure geometry behind the tutorial overlay. It covers the step table and how
 * out-of-range steps clamp, which page dot is lit and how the dots cross-fade, and where the
 * bubble, its arrow and the highlight hole stand around a target. It also covers how a bubble is
 * pushed back inside the window, where the button bar goes to miss the hole, and the elements of
 * HandDrawnArrow's path. Each check runs tables of inputs and exact expected values through one
 * static function.
 */
#include "ui/onboarding/HandDrawnArrow.h"
#include "ui/onboarding/TutorialGeometry.h"
#include "ui/onboarding/TutorialStepDef.h"

#include <QTest>

using Direction = TutorialStepDef::ArrowDirection;

// Registered so the data columns and QFETCH can carry these types.
Q_DECLARE_METATYPE(Direction)
Q_DECLARE_METATYPE(TutorialTarget)
Q_DECLARE_METATYPE(TutorialGeometry::BarPlace)
Q_DECLARE_METATYPE(std::optional<QRectF>)

namespace {

// A 1e-3 tolerance per axis, as the expected path points are written to four decimals.
bool near(const QPointF &a, const QPointF &b)
{
    return qAbs(a.x() - b.x()) < 1e-3 && qAbs(a.y() - b.y()) < 1e-3;
}

QString describe(const QPointF &p)
{
    return QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y());
}

} // namespace

// Where the coach marks stand: the step table, the hole, the bubble, the arrow and its path.
class TestTutorialGeometry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stepTable()
    {
        const QList<TutorialStepDef> &table = TutorialStepDef::table();
        // Four steps, numbered 0 to 3; only the first step's arrow points Up.
        QCOMPARE(table.size(), 4);
        QCOMPARE(TutorialStepDef::lastStep(), 3);
        const QList<TutorialTarget> targets {TutorialTarget::MessageInput, TutorialTarget::AgentList,
            TutorialTarget::AddAgent, TutorialTarget::AddSession};
        const QStringList messages {QStringLiteral("ここからAIたちに\n話しかけてみよう！"),
            QStringLiteral("ここが今いる\nAIエージェントの一覧だよ！"),
            QStringLiteral("＋ボタンで個性豊かな\n仲間を増やそう！"),
            QStringLiteral("新しいテーマで\n会話を始めよう！")};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(table[i].target, targets[i]);
            QCOMPARE(QString::fromUtf8(table[i].message), messages[i]);
            QCOMPARE(table[i].arrowDirection, i == 0 ? Direction::Up : Direction::Right);
        }
    }

    void stepClampAndDots_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<TutorialTarget>("target");
        QTest::addColumn<int>("litDot"); // -1: none
        QTest::addColumn<bool>("final");
        QTest::newRow("first") << 0 << TutorialTarget::MessageInput << 0 << false;
        QTest::newRow("second") << 1 << TutorialTarget::AgentList << 1 << false;
        QTest::newRow("third") << 2 << TutorialTarget::AddAgent << 2 << false;
        QTest::newRow("last") << 3 << TutorialTarget::AddSession << 3 << true;
        // Steps past 3 clamp to the last target and stay final but light no dot; a negative step
        // clamps to the first target, is not final and lights no dot.
        QTest::newRow("past the last shows the last, no dot lit")
            << 4 << TutorialTarget::AddSession << -1 << true;
        QTest::newRow("far past the last") << 99 << TutorialTarget::AddSession << -1 << true;
        QTest::newRow("negative shows the first, no dot lit")
            << -1 << TutorialTarget::MessageInput << -1 << false;
    }

    void stepClampAndDots()
    {
        QFETCH(int, step);
        QFETCH(TutorialTarget, target);
        QFETCH(int, litDot);
        QFETCH(bool, final);
        QCOMPARE(TutorialStepDef::forStep(step).target, target);
        for (int dot = 0; dot < 4; ++dot)
            QCOMPARE(TutorialGeometry::isDotLit(dot, step), dot == litDot);
        QCOMPARE(TutorialGeometry::isFinalStep(step), final);
    }

    void dotsFadeBetweenSteps_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<qreal>("progress");
        QTest::addColumn<QList<qreal>>("opacities");
        // Dots run from 0.35 when dim to 1 when lit; the leaving dot fades down and the arriving
        // one fades up, linearly in progress, so halfway both stand at 0.35 + 0.5 * 0.65 = 0.675.
        QTest::newRow("start") << 0 << 1 << 0.0 << QList<qreal> {1, 0.35, 0.35, 0.35};
        QTest::newRow("halfway") << 0 << 1 << 0.5 << QList<qreal> {0.675, 0.675, 0.35, 0.35};
        QTest::newRow("done") << 0 << 1 << 1.0 << QList<qreal> {0.35, 1, 0.35, 0.35};
        // Going from 2 to 1 at 0.25: dot 2 is 1 - 0.25 * 0.65 = 0.8375 and dot 1 is 0.35 + 0.1625
        // = 0.5125.
        QTest::newRow("back a step") << 2 << 1 << 0.25 << QList<qreal> {0.35, 0.5125, 0.8375, 0.35};
        QTest::newRow("past the last: the last dims, none lights")
            << 3 << 4 << 1.0 << QList<qreal> {0.35, 0.35, 0.35, 0.35};
        // Progress 1.5 is clamped to 1, which matches the done row.
        QTest::newRow("progress kept within 0 to 1")
            << 0 << 1 << 1.5 << QList<qreal> {0.35, 1, 0.35, 0.35};
    }

    void dotsFadeBetweenSteps()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(qreal, progress);
        QFETCH(QList<qreal>, opacities);
        for (int dot = 0; dot < 4; ++dot)
            QVERIFY2(qAbs(TutorialGeometry::dotOpacity(dot, from, to, progress) - opacities[dot]) < 1e-9,
                qPrintable(QStringLiteral("dot %1").arg(dot)));
    }

    void bubbleAndArrowAroundTheTarget_data()
    {
        QTest::addColumn<Direction>("direction");
        QTest::addColumn<QRectF>("target");
        QTest::addColumn<QPointF>("bubble");
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        // The message row at the bottom of the chat: the bubble 80 above its top edge, the arrow
        // from 48 to 8 above it, pointing down at its middle.
        QTest::newRow("up, input row") << Direction::Up << QRectF(300, 700, 600, 44) << QPointF(600, 620)
                                       << QPointF(604, 652) << QPointF(600, 692);
        // A list in the sidebar: the bubble 140 right of its right edge at mid height, the arrow
        // tip 14 right of that edge.
        QTest::newRow("right, agent list") << Direction::Right << QRectF(0, 400, 260, 300)
                                           << QPointF(400, 550) << QPointF(296, 552) << QPointF(274, 550);
        // Half-pixel edges pass through unrounded: right edge 252.5 puts the bubble at 252.5 + 140
        // = 392.5, and the arrow runs from 288.5 (36 right of the edge and 2 below the middle) to
        // 266.5 at the middle height of 21.
        QTest::newRow("right, small button")
            << Direction::Right << QRectF(230.5, 10, 22, 22) << QPointF(392.5, 21) << QPointF(288.5, 23)
            << QPointF(266.5, 21);
    }

    void bubbleAndArrowAroundTheTarget()
    {
        QFETCH(Direction, direction);
        QFETCH(QRectF, target);
        QFETCH(QPointF, bubble);
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        // For the input row: centre x is 600, the bubble sits at 700 - 80 = 620, and the arrow
        // runs from (604, 652), 4 right of the middle, to (600, 692).
        QCOMPARE(TutorialGeometry::bubbleCenter(direction, target), bubble);
        const HandDrawnArrow arrow = TutorialGeometry::arrow(direction, target);
        QCOMPARE(arrow.from, from);
        QCOMPARE(arrow.to, to);
    }

    void holeAndBubbleRect()
    {
        // 20 wider and 12 taller than the target, around its centre.
        const QRectF target(100, 200, 50, 30);
        // Target (100, 200, 50, 30) grows by 10 left and right and by 6 above and below, giving
        // (90, 194, 70, 42); below, 50 by 20 text becomes 86 by 48, so left is 100 - 43 = 57 and
        // top is 100 - 24 = 76.
        QCOMPARE(TutorialGeometry::hole(target), QRectF(90, 194, 70, 42));
        // The text plus 18 left and right and 14 above and below, centred on the bubble centre.
        QCOMPARE(TutorialGeometry::bubbleRect(QPointF(100, 100), QSizeF(50, 20)), QRectF(57, 76, 86, 48));
    }

    void bubbleKeptInside_data()
    {
        QTest::addColumn<QRectF>("bubble");
        QTest::addColumn<QRectF>("kept");
        const QRectF inside(100, 100, 150, 60);
        QTest::newRow("inside stays") << inside << inside;
        // In the 1000 by 700 window with an 8 margin: a top of -20 moves to 8; a right edge at
        // 1050 moves to 992, so left becomes 842; the corner row moves left to 8 and its bottom
        // from 740 to 692, so top becomes 632.
        QTest::newRow("over the top edge") << QRectF(400, -20, 150, 60) << QRectF(400, 8, 150, 60);
        QTest::newRow("over the right edge") << QRectF(900, 300, 150, 60) << QRectF(842, 300, 150, 60);
        QTest::newRow("over the bottom left corner") << QRectF(-5, 680, 150, 60) << QRectF(8, 632, 150, 60);
        // Too wide to fit, so the left margin wins and the right edge stays past the window.
        QTest::newRow("larger than the window") << QRectF(-50, -50, 1200, 60) << QRectF(8, 8, 1200, 60);
    }

    void bubbleKeptInside()
    {
        QFETCH(QRectF, bubble);
        QFETCH(QRectF, kept);
        QCOMPARE(TutorialGeometry::keptInside(bubble, QRectF(0, 0, 1000, 700)), kept);
    }

    void barMakesWayForAHoleUnderIt_data()
    {
        using Place = TutorialGeometry::BarPlace;
        QTest::addColumn<std::optional<QRectF>>("hole");
        QTest::addColumn<Place>("place");
        // In a window 1000 by 700, a bar 36 high with 28 below it takes the band from 636 down,
        // from 24 to 976; it needs 300 across.
        const Place across {false, 24, 976};
        QTest::newRow("no hole") << std::optional<QRectF>() << across;
        QTest::newRow("button at the top") << std::optional(QRectF(220, 4, 42, 34)) << across;
        // Its bottom is exactly 636, touching the band's top without counting as overlap.
        QTest::newRow("ends just above the band") << std::optional(QRectF(100, 600, 300, 36)) << across;
        // Hole right edge 270 plus the 24 margin: the bar runs from 294 to 976, 682 across.
        QTest::newRow("list down the left side: right of it")
            << std::optional(QRectF(-10, 294, 280, 420)) << Place {false, 294, 976};
        QTest::newRow("list down the right side: left of it")
            << std::optional(QRectF(700, 294, 310, 420)) << Place {false, 24, 676};
        // The hole from 290 to 810 leaves 242 on the left (24 to 266) and 142 on the right (834 to
        // 976), both under 300, so the bar goes to the top.
        QTest::newRow("input row across the middle: no room beside it, to the top")
            << std::optional(QRectF(290, 594, 520, 56)) << Place {true, 24, 976};
        // Right edge 652 plus 24 starts the bar at 676, leaving 976 - 676 = 300, which still fits.
        QTest::newRow("room of exactly the bar's width beside it")
            << std::optional(QRectF(-10, 594, 662, 56)) << Place {false, 676, 976};
    }

    void barMakesWayForAHoleUnderIt()
    {
        QFETCH(std::optional<QRectF>, hole);
        QFETCH(TutorialGeometry::BarPlace, place);
        const TutorialGeometry::BarPlace got = TutorialGeometry::barPlace(hole, QRectF(0, 0, 1000, 700), 300, 36);
        QVERIFY2(got == place,
            qPrintable(QStringLiteral("at top %1 from %2 to %3").arg(got.atTop).arg(got.left).arg(got.right)));
    }

    void arrowPath_data()
    {
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        // Control points, then the two barbs; an empty list: no path at all.
        QTest::addColumn<QList<QPointF>>("points");
        // Control points sit at 33% and 66% along the line, pushed sideways by 12% and -8% of the
        // length, giving (33, 12) and (66, -8) here. Each barb lies 10 * 0.809017 back from the
        // tip and 10 * 0.587785 to one side.
        QTest::newRow("rightwards, head of 10")
            << QPointF(0, 0) << QPointF(100, 0)
            << QList<QPointF> {{33, 12}, {66, -8}, {91.9098, 5.8779}, {91.9098, -5.8779}};
        // Reversing the direction flips the sideways push.
        QTest::newRow("leftwards, bends the other way") << QPointF(100,
            0) << QPointF(0, 0) << QList<QPointF> {{67, -12}, {34, 8}, {8.0902, -5.8779}, {8.0902, 5.8779}};
        // Over a length of 40 the push lies along -x: 0.12 * 40 = 4.8 and 0.08 * 40 = 3.2.
        QTest::newRow("downwards") << QPointF(0, 0) << QPointF(0, 40)
                                   << QList<QPointF> {
                                          {-4.8, 13.2}, {3.2, 26.4}, {-5.8779, 31.9098}, {5.8779, 31.9098}};
        // On these rows the head is the smaller of 10 and 0.35 of the length: 7 here, so the barbs
        // stand at 20 - 7 * 0.809017 = 14.3369.
        QTest::newRow("short: head is 0.35 of the length")
            << QPointF(0, 0) << QPointF(20, 0)
            << QList<QPointF> {{6.6, 2.4}, {13.2, -1.6}, {14.3369, 4.1145}, {14.3369, -4.1145}};
        // Zero length and a length of exactly 1 both give an empty path, while 1.2 is drawn.
        QTest::newRow("both ends at one point") << QPointF(5, 5) << QPointF(5, 5) << QList<QPointF> {};
        QTest::newRow("exactly one pixel apart") << QPointF(3, 4) << QPointF(3, 5) << QList<QPointF> {};
    }

    void arrowPath()
    {
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(QList<QPointF>, points);
        const QPainterPath path = HandDrawnArrow {from, to}.path();
        if (points.isEmpty()) {
            QVERIFY(path.isEmpty());
            QCOMPARE(path.elementCount(), 0);
            return;
        }
        // Move to `from`, one cubic to `to`, a line to the first barb, move back to `to`, a line
        // to the second barb.
        QCOMPARE(path.elementCount(), 7);
        const QList<QPainterPath::ElementType> types {QPainterPath::MoveToElement,
            QPainterPath::CurveToElement, QPainterPath::CurveToDataElement, QPainterPath::CurveToDataElement,
            QPainterPath::LineToElement, QPainterPath::MoveToElement, QPainterPath::LineToElement};
        // The cubic's points are the two control points and then `to`; the second MoveTo returns
        // to the tip for the other barb.
        const QList<QPointF> expected {from, points[0], points[1], to, points[2], to, points[3]};
        for (int i = 0; i < 7; ++i) {
            const QPainterPath::Element element = path.elementAt(i);
            QCOMPARE(element.type, types[i]);
            QVERIFY2(near(element, expected[i]),
                qPrintable(QStringLiteral("element %1 at %2, expected %3")
                               .arg(i)
                               .arg(describe(element), describe(expected[i]))));
        }
    }

    void arrowJustOverOnePixelIsDrawn()
    {
        const QPainterPath path = HandDrawnArrow {{0, 0}, {1.2, 0}}.path();
        QCOMPARE(path.elementCount(), 7);
        // A head of 0.35 of the length.
        QVERIFY(near(path.elementAt(4), QPointF(1.2 - 0.42 * 0.809017, 0.42 * 0.587785)));
    }
};

// No widget application is created; these checks need only geometry values and painter paths.
QTEST_GUILESS_MAIN(TestTutorialGeometry)
#include "tst_TutorialGeometry.moc"

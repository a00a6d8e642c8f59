#include "ui/onboarding/TutorialGeometry.h"
#include "ui/onboarding/TutorialOverlayView.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

const QRect kInput(300, 600, 500, 44);
const QRect kList(0, 300, 260, 300);
const QRect kAddAgent(230, 260, 22, 22);
const QRect kAddSession(230, 10, 22, 22);

const QHash<TutorialTarget, QRect> kAllTargets {{TutorialTarget::MessageInput, kInput},
    {TutorialTarget::AgentList, kList}, {TutorialTarget::AddAgent, kAddAgent},
    {TutorialTarget::AddSession, kAddSession}};

// A window with a button where the agent list would be, a text field holding the focus, and the
// overlay over all of it, counting its actions.
struct Host
{
    QWidget window;
    QLineEdit *field = nullptr;
    QPushButton *beneath = nullptr;
    TutorialOverlayView *overlay = nullptr;
    int nexts = 0;
    int skips = 0;

    Host(int step, const QHash<TutorialTarget, QRect> &targets)
    {
        window.resize(1000, 700);
        field = new QLineEdit(&window);
        field->setGeometry(kInput);
        beneath = new QPushButton(QStringLiteral("beneath"), &window);
        beneath->setGeometry(kList);
        window.show();
        field->setFocus();
        overlay = new TutorialOverlayView(
            step, targets, [this] { ++nexts; }, [this] { ++skips; }, &window);
        overlay->setAnimated(false);
        overlay->setGeometry(window.rect());
        overlay->show();
    }

    void click(const QPoint &at) { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at); }
    void click(QWidget *button) { click(button->mapTo(&window, button->rect().center())); }
    QColor pixel(const QPoint &at) { return window.grab().toImage().pixelColor(at); }
};

} // namespace

class TestTutorialOverlayView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void buttonsAndBubbleAnswerTheVeilNothing()
    {
        Host host(1, {{TutorialTarget::AgentList, kList}});
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        QSignalSpy beneathClicked(host.beneath, &QPushButton::clicked);

        host.click(host.overlay->nextButton());
        QCOMPARE(host.nexts, 1);
        host.click(host.overlay->skipButton());
        QCOMPARE(host.skips, 1);

        // A tap on the bubble is "次へ"; a press on it released elsewhere is nothing.
        const QRectF bubble = host.overlay->bubbleRect().value();
        host.click(bubble.center().toPoint());
        QCOMPARE(host.nexts, 2);
        QTest::mousePress(host.window.windowHandle(), Qt::LeftButton, {}, bubble.center().toPoint());
        QTest::mouseRelease(host.window.windowHandle(), Qt::LeftButton, {}, QPoint(900, 100));
        QCOMPARE(host.nexts, 2);

        // The veil, the hole over the target included, lets nothing through.
        host.click(kList.center());
        host.click(kInput.center());
        host.click(QPoint(900, 100));
        QCOMPARE(beneathClicked.count(), 0);
        QCOMPARE(host.nexts, 2);
        QCOMPARE(host.skips, 1);
    }

    void keysStayWithTheBarAndFocusReturns()
    {
        Host host(0, kAllTargets);
        QApplication::setActiveWindow(&host.window);
        QVERIFY(QTest::qWaitForWindowActive(&host.window));
        QPushButton *next = host.overlay->nextButton();
        QPushButton *skip = host.overlay->skipButton();
        QTRY_VERIFY(next->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(skip->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(next->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QVERIFY(skip->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(host.skips, 1);

        // Leaving (disabled while it fades), the tour hands the keys back.
        host.overlay->setEnabled(false);
        QVERIFY(host.field->hasFocus());
    }

    void eachStepMarksItsTarget_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QRect>("target");
        QTest::addColumn<bool>("up");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("atTopEdge");
        const QString last = QStringLiteral("新しいテーマで\n会話を始めよう！");
        QTest::newRow("input") << 0 << kInput << true << "次へ"
                               << "ここからAIたちに\n話しかけてみよう！" << false;
        QTest::newRow("agent list") << 1 << kList << false << "次へ"
                                    << "ここが今いる\nAIエージェントの一覧だよ！" << false;
        QTest::newRow("add agent") << 2 << kAddAgent << false << "次へ"
                                   << "＋ボタンで個性豊かな\n仲間を増やそう！" << false;
        QTest::newRow("add session, at the top") << 3 << kAddSession << false << "はじめる！" << last << true;
        QTest::newRow("past the last") << 5 << kAddSession << false << "はじめる！" << last << true;
    }

    void eachStepMarksItsTarget()
    {
        QFETCH(int, step);
        QFETCH(QRect, target);
        QFETCH(bool, up);
        QFETCH(QString, label);
        QFETCH(QString, message);
        QFETCH(bool, atTopEdge);
        Host host(step, kAllTargets);
        const auto direction
            = up ? TutorialStepDef::ArrowDirection::Up : TutorialStepDef::ArrowDirection::Right;
        QCOMPARE(host.overlay->hole().value(), TutorialGeometry::hole(target));
        // A bubble that would stand out over the top edge is kept inside, 8 below it.
        const QPointF centre = TutorialGeometry::bubbleCenter(direction, target);
        const QRectF bubble = host.overlay->bubbleRect().value();
        QCOMPARE(bubble.center().x(), centre.x());
        if (atTopEdge)
            QCOMPARE(bubble.top(), 8.0);
        else
            QCOMPARE(bubble.center().y(), centre.y());
        QVERIFY(host.overlay->arrow() == TutorialGeometry::arrow(direction, target));
        QCOMPARE(host.overlay->nextButton()->text(), label);
        QCOMPARE(host.overlay->message(), message);
        // The text fits the bubble: both lines, with the padding around them.
        QVERIFY(bubble.height() > 2 * 15 + 28);
        QVERIFY(bubble.width() > 36 + 15 * 5);
    }

    void barMakesWayForATargetBelowIt()
    {
        // An input row across the bottom bar's band leaves no room for the bar beside it: the bar
        // stands at the top instead.
        const QRect wideInput(150, 600, 700, 44);
        QHash<TutorialTarget, QRect> targets = kAllTargets;
        targets.insert(TutorialTarget::MessageInput, wideInput);
        Host host(0, targets);
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        QVERIFY(host.overlay->isBarAtTop());
        // The row is as tall as its taller button; the other is centred in it.
        QCOMPARE(qMin(host.overlay->skipButton()->geometry().top(), host.overlay->nextButton()->geometry().top()),
            28);
        QVERIFY(!host.overlay->nextButton()->geometry().intersects(wideInput));
        QVERIFY(!host.overlay->dotsRect().intersects(host.overlay->hole()->toAlignedRect()));

        // Elsewhere it keeps to the bottom, 28 above the edge.
        host.overlay->setStep(2, kAllTargets);
        QVERIFY(!host.overlay->isBarAtTop());
        QTRY_COMPARE(
            qMax(host.overlay->skipButton()->geometry().bottom(), host.overlay->nextButton()->geometry().bottom()) + 1,
            700 - 28);
        QCOMPARE(host.overlay->skipButton()->geometry().left(), 24);
        QCOMPARE(host.overlay->nextButton()->geometry().right() + 1, 1000 - 24);

        // A list down to the bottom edge: the bar keeps to the bottom, in the room beside it.
        targets.insert(TutorialTarget::AgentList, QRect(0, 300, 260, 400));
        host.overlay->setStep(1, targets);
        QVERIFY(!host.overlay->isBarAtTop());
        QTRY_COMPARE(host.overlay->skipButton()->geometry().left(), 270 + 24);
        QCOMPARE(host.overlay->nextButton()->geometry().right() + 1, 1000 - 24);
        QVERIFY(!host.overlay->skipButton()->geometry().intersects(host.overlay->hole()->toAlignedRect()));
    }

    void noRectangleNoHoleNorBubble()
    {
        // Without the overlay: what the hole must let through.
        Host plain(1, {{TutorialTarget::AgentList, kList}});
        QVERIFY(QTest::qWaitForWindowExposed(&plain.window));
        const QPoint inside = kList.center() + QPoint(0, 60);
        plain.overlay->hide();
        const QColor uncovered = plain.pixel(inside);
        plain.overlay->show();
        QCOMPARE(plain.pixel(inside), uncovered);

        // The input is the step's target and it has no rectangle: the veil is whole.
        Host host(0, {{TutorialTarget::AgentList, kList}});
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        QVERIFY(!host.overlay->hole());
        QVERIFY(!host.overlay->bubbleRect());
        QVERIFY(!host.overlay->arrow());
        QVERIFY(host.pixel(inside).lightness() < uncovered.lightness() - 40);
        // The bar still works.
        host.click(host.overlay->nextButton());
        QCOMPARE(host.nexts, 1);
        // A rectangle arriving for the step brings hole and bubble at once.
        host.overlay->setStep(0, kAllTargets);
        QCOMPARE(host.overlay->hole().value(), TutorialGeometry::hole(kInput));
        QVERIFY(host.overlay->bubbleRect());
    }

    void bubbleGlidesWhileHoleAndArrowJump()
    {
        Host host(1, kAllTargets);
        QVERIFY(QTest::qWaitForWindowExposed(&host.window));
        host.overlay->setAnimated(true);
        const QPointF before = host.overlay->bubbleRect().value().center();
        const QPointF after
            = TutorialGeometry::bubbleCenter(TutorialStepDef::ArrowDirection::Right, kAddAgent);

        // The dot of the new step lights up with the glide, not at once.
        const QRect dots = host.overlay->dotsRect();
        const QPoint newDot(dots.left() + 2 * 13 + 3, dots.top() + 3);
        const int dimDot = host.pixel(newDot).lightness();
        host.overlay->setStep(2, kAllTargets);
        QVERIFY(host.overlay->isBubbleMoving());
        QVERIFY2(host.pixel(newDot).lightness() < dimDot + 40,
            qPrintable(QStringLiteral("%1 %2").arg(host.pixel(newDot).lightness()).arg(dimDot)));
        QCOMPARE(host.overlay->hole().value(), TutorialGeometry::hole(kAddAgent));
        QVERIFY(host.overlay->arrow()
            == TutorialGeometry::arrow(TutorialStepDef::ArrowDirection::Right, kAddAgent));
        QVERIFY(host.overlay->bubbleRect().value().center() != after);
        QTRY_VERIFY(!host.overlay->isBubbleMoving());
        QCOMPARE(host.overlay->bubbleRect().value().center(), after);
        QVERIFY(before != after);
        QTRY_VERIFY(host.pixel(newDot).lightness() > dimDot + 60);

        // The same step with a moved target (a resize): everything moves at once.
        const QRect moved = kAddAgent.translated(0, 100);
        QHash<TutorialTarget, QRect> targets = kAllTargets;
        targets.insert(TutorialTarget::AddAgent, moved);
        host.overlay->setStep(2, targets);
        QVERIFY(!host.overlay->isBubbleMoving());
        QCOMPARE(host.overlay->bubbleRect().value().center(),
            TutorialGeometry::bubbleCenter(TutorialStepDef::ArrowDirection::Right, moved));
    }
};

QTEST_MAIN(TestTutorialOverlayView)
#include "tst_TutorialOverlayView.moc"

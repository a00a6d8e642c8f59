/*
 * A full-window coach-mark overlay. It paints a scrim with a rounded hole over the current step's
 * target, a bubble with the step's message, an arrow, page dots, and a bar with skip and next
 * buttons. Positions come from TutorialGeometry and step data from TutorialStepDef::forStep.
 * setStep swaps in the step and the target rects; when animated and visible it glides the bubble's
 * centre and fades the dots through two QVariantAnimations, and setAnimated(false) snaps both to
 * their end. All mouse, wheel and context-menu input is swallowed, and a left click pressed and
 * released on the bubble acts as next. While shown, focus cycles between the two buttons, and it
 * returns to the previously focused widget when the overlay is disabled or destroyed.
 */
#include "ui/onboarding/TutorialOverlayView.h"

#include "ui/common/SoftShadow.h"
#include "ui/common/ThemeColors.h"
#include "ui/common/ViewParts.h"
#include "ui/onboarding/TutorialGeometry.h"
#include "ui/onboarding/TutorialStepDef.h"

#include <QBoxLayout>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPushButton>
#include <QVariantAnimation>
#include <QWheelEvent>

namespace {

constexpr qreal kBubbleOpacity = 0.92;
constexpr qreal kBubbleShadowOpacity = 0.3;
constexpr qreal kBubbleShadowRadius = 8;
constexpr QPointF kBubbleShadowOffset {0, 4};
constexpr qreal kArrowOpacity = 0.9;
constexpr qreal kArrowWidth = 2.5;
constexpr qreal kArrowShadowOpacity = 0.2;
constexpr qreal kArrowShadowRadius = 2;
constexpr int kDotSize = 7;
constexpr int kDotSpacing = 6;
constexpr qreal kSkipOpacity = 0.7;
// The buttons' focus ring takes its width from their padding, so they keep their size.
constexpr int kFocusRing = 2;

} // namespace

TutorialOverlayView::TutorialOverlayView(
    int step, QHash<TutorialTarget, QRect> targets, Action onNext, Action onSkip, QWidget *parent)
    : QWidget(parent)
    , m_step(step)
    , m_targets(std::move(targets))
    , m_onNext(std::move(onNext))
    , m_onSkip(std::move(onSkip))
{
    // The window's focus, also while the window is not the active one.
    if (window() != this)
        m_previousFocus = window()->focusWidget();
    setObjectName(QStringLiteral("tutorialOverlay"));
    setMouseTracking(true);

    // Each animated value moves the bubble's centre and repaints the whole overlay, since the
    // bubble's area changes.
    m_bubbleMove = new QVariantAnimation(this);
    m_bubbleMove->setDuration(kBubbleMoveMs);
    m_bubbleMove->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_bubbleMove, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_bubbleCenter = value.toPointF();
        update();
    });
    // The page dots change with the same curve and duration as the bubble.
    m_dotsFade = new QVariantAnimation(this);
    m_dotsFade->setDuration(kBubbleMoveMs);
    m_dotsFade->setEasingCurve(QEasingCurve::InOutCubic);
    m_dotsFade->setStartValue(0.0);
    m_dotsFade->setEndValue(1.0);
    connect(m_dotsFade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_dotsProgress = value.toReal();
        // Only the dots' area is repainted on each frame of the fade.
        update(m_dots->geometry());
    });

    m_skip = new QPushButton(tr("スキップ"), this);
    m_skip->setObjectName(QStringLiteral("tutorialSkip"));
    m_skip->setFont(ViewParts::font(font(), 13, QFont::Normal));
    m_skip->setCursor(Qt::PointingHandCursor);
    m_next = new QPushButton(this);
    m_next->setObjectName(QStringLiteral("tutorialNext"));
    m_next->setFont(ViewParts::font(font(), 14, QFont::DemiBold));
    m_next->setCursor(Qt::PointingHandCursor);
    // Return presses the focused button here too, as in a dialog.
    m_skip->setAutoDefault(true);
    m_next->setAutoDefault(true);
    // Both callbacks may be empty, so they are checked before each call.
    connect(m_skip, &QPushButton::clicked, this, [this] {
        if (m_onSkip)
            m_onSkip();
    });
    connect(m_next, &QPushButton::clicked, this, [this] {
        if (m_onNext)
            m_onNext();
    });

    m_dots = new QWidget(this);
    m_dots->setObjectName(QStringLiteral("tutorialDots"));
    const int dots = int(TutorialStepDef::table().size());
    // N dots of 7 with 6 between them; for 5 steps that is 5×7 + 4×6 = 59 pixels.
    m_dots->setFixedSize(dots * kDotSize + (dots - 1) * kDotSpacing, kDotSize);
    // Clicks on the dots fall through to the overlay, which swallows them.
    m_dots->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The column holds a stretch, the bar and a stretch, at indices 0, 1 and 2. placeBar moves the
    // bar to the bottom or the top by setting stretch 0 or 2, and isBarAtTop reads index 2.
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->addStretch(1);
    m_bar = new QHBoxLayout;
    m_bar->setSpacing(16);
    m_bar->addWidget(m_skip, 0, Qt::AlignVCenter);
    m_bar->addStretch(1);
    m_bar->addWidget(m_dots, 0, Qt::AlignVCenter);
    m_bar->addStretch(1);
    m_bar->addWidget(m_next, 0, Qt::AlignVCenter);
    m_column->addLayout(m_bar);
    m_column->addStretch(0);

    // restyle sets the buttons' padding and refreshBar sets the next button's text. Both change
    // the size hints that placeBar measures, so they run first.
    restyle();
    refreshBar();
    placeBar();
    // With no target the bubble centre is left unset, but bubbleRect and arrow then return nothing
    // anyway.
    if (const std::optional<QRectF> target = targetRect())
        m_bubbleCenter
            = TutorialGeometry::bubbleCenter(TutorialStepDef::forStep(m_step).arrowDirection, *target);
}

TutorialOverlayView::~TutorialOverlayView()
{
    // Focus goes back even when the overlay is destroyed without being disabled first.
    handBackFocus();
}

void TutorialOverlayView::setStep(int step, const QHash<TutorialTarget, QRect> &targets)
{
    const bool stepChanged = step != m_step;
    // This is read before m_targets is replaced, so it tells whether the old step showed a bubble.
    const bool hadBubble = targetRect().has_value();
    if (stepChanged) {
        m_dotsFade->stop();
        m_dotsFrom = m_step;
        // When not animating, progress 1 paints the dots as the new step at once.
        m_dotsProgress = m_animated && isVisible() ? 0.0 : 1.0;
        if (m_dotsProgress < 1.0)
            m_dotsFade->start();
    }
    m_step = step;
    // The targets are replaced even when the step is the same, so a call with the same step just
    // follows a moved or resized target.
    m_targets = targets;
    refreshBar();
    placeBar();
    update();

    const std::optional<QRectF> target = targetRect();
    // No target for this step: the glide stops and no bubble or arrow is painted.
    if (!target) {
        m_bubbleMove->stop();
        return;
    }
    const QPointF place
        = TutorialGeometry::bubbleCenter(TutorialStepDef::forStep(m_step).arrowDirection, *target);
    // Same step while gliding: only the end point moves, and the glide carries on from where the
    // bubble is now.
    if (!stepChanged && m_bubbleMove->state() == QAbstractAnimation::Running) {
        // The target moved mid-glide: glide on to where it is now.
        m_bubbleMove->setEndValue(place);
    } else if (stepChanged && hadBubble && m_animated && isVisible()) {
        m_bubbleMove->stop();
        m_bubbleMove->setStartValue(m_bubbleCenter);
        m_bubbleMove->setEndValue(place);
        m_bubbleMove->start();
    } else {
        m_bubbleMove->stop();
        m_bubbleCenter = place;
    }
}

void TutorialOverlayView::setAnimated(bool animated)
{
    m_animated = animated;
    // Turning animation off ends any running fade or glide at its final state instead of leaving
    // it halfway.
    if (!animated && m_dotsFade->state() == QAbstractAnimation::Running) {
        m_dotsFade->stop();
        m_dotsProgress = 1.0;
        update();
    }
    if (!animated && m_bubbleMove->state() == QAbstractAnimation::Running) {
        // The end point is read before stop, then applied as the resting centre.
        const QPointF place = m_bubbleMove->endValue().toPointF();
        m_bubbleMove->stop();
        m_bubbleCenter = place;
        update();
    }
}

std::optional<QRectF> TutorialOverlayView::targetRect() const
{
    // A step whose target is missing from the map gets no hole, bubble or arrow.
    const auto found = m_targets.constFind(TutorialStepDef::forStep(m_step).target);
    if (found == m_targets.cend())
        return std::nullopt;
    return QRectF(*found);
}

std::optional<QRectF> TutorialOverlayView::hole() const
{
    const std::optional<QRectF> target = targetRect();
    return target ? std::optional(TutorialGeometry::hole(*target)) : std::nullopt;
}

std::optional<QRectF> TutorialOverlayView::bubbleRect() const
{
    if (!targetRect())
        return std::nullopt;
    const QSizeF text
        = QFontMetricsF(bubbleFont()).boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignCenter, message()).size();
    // The bubble is kept inside the widget's rect with the default margin, so a target near an
    // edge cannot push it out of view.
    return TutorialGeometry::keptInside(TutorialGeometry::bubbleRect(m_bubbleCenter, text), QRectF(rect()));
}

std::optional<HandDrawnArrow> TutorialOverlayView::arrow() const
{
    const std::optional<QRectF> target = targetRect();
    if (!target)
        return std::nullopt;
    return TutorialGeometry::arrow(TutorialStepDef::forStep(m_step).arrowDirection, *target);
}

QString TutorialOverlayView::message() const
{
    return tr(TutorialStepDef::forStep(m_step).message);
}

bool TutorialOverlayView::isBubbleMoving() const
{
    return m_bubbleMove->state() == QAbstractAnimation::Running;
}

QRect TutorialOverlayView::dotsRect() const
{
    return m_dots->geometry();
}

QFont TutorialOverlayView::bubbleFont() const
{
    return ViewParts::font(font(), 15, QFont::Medium);
}

bool TutorialOverlayView::isBarAtTop() const
{
    // The trailing stretch is only nonzero when placeBar has put the bar at the top.
    return m_column->stretch(2) > 0;
}

void TutorialOverlayView::placeBar()
{
    const int barHeight = qMax(m_skip->sizeHint().height(), m_next->sizeHint().height());
    // The buttons and the dots, spaced as the row spaces them at its narrowest.
    const int barWidth = m_skip->sizeHint().width() + m_dots->width() + m_next->sizeHint().width()
        + 2 * m_bar->spacing();
    const TutorialGeometry::BarPlace place = TutorialGeometry::barPlace(hole(), QRectF(rect()), barWidth, barHeight);
    const bool atTop = place.atTop;
    // The right margin is the width left past place.right, floored at 0. For an 800-wide overlay
    // with no hole in the way, both margins are 24. The padding goes above the bar at the top or
    // below it at the bottom.
    m_bar->setContentsMargins(qRound(place.left), atTop ? TutorialGeometry::kBarPaddingY : 0,
        qMax(0, width() - qRound(place.right)), atTop ? 0 : TutorialGeometry::kBarPaddingY);
    // Stretch goes above the bar to push it down, or below it to push it up.
    m_column->setStretch(0, atTop ? 0 : 1);
    m_column->setStretch(2, atTop ? 1 : 0);
}

bool TutorialOverlayView::isOnBubble(const QPointF &point) const
{
    const std::optional<QRectF> bubble = bubbleRect();
    if (!bubble)
        return false;
    QPainterPath shape;
    // Hit-testing uses the rounded shape, so a click in a cut-off corner does not count as on the
    // bubble.
    shape.addRoundedRect(*bubble, TutorialGeometry::kBubbleRadius, TutorialGeometry::kBubbleRadius);
    return shape.contains(point);
}

void TutorialOverlayView::refreshBar()
{
    m_next->setText(TutorialGeometry::isFinalStep(m_step) ? tr("はじめる！") : tr("次へ"));
    // Assistive tools get the message only while a bubble is shown.
    setAccessibleDescription(targetRect() ? message() : QString());
}

void TutorialOverlayView::restyle()
{
    const QColor onAccent = ThemeColors::current(ColorToken::OnAccent);
    const QColor accent = ThemeColors::current(ColorToken::Accent);
    const QString ring = ViewParts::styleColor(onAccent, 0.6);

    // A transparent 2-pixel border plus padding reduced by 2 gives the same size as 8/16 padding.
    // On focus only the border's colour changes, so the button never shifts.
    m_skip->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; color: %1;"
                       " border: %2px solid transparent; border-radius: 6px; padding: %3px %4px; }"
                       "QPushButton:hover { color: %5; }"
                       "QPushButton:pressed { color: %6; }"
                       "QPushButton:focus { border-color: %7; }")
            .arg(ViewParts::styleColor(onAccent, kSkipOpacity))
            .arg(kFocusRing)
            .arg(8 - kFocusRing)
            .arg(16 - kFocusRing)
            .arg(ViewParts::styleColor(onAccent, 0.9), ViewParts::styleColor(onAccent, 0.5), ring));

    // A capsule: the radius is half the button's height.
    const int height = QFontMetrics(m_next->font()).height() + 2 * 8;
    m_next->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %2;"
                       " border: %3px solid transparent; border-radius: %4px; padding: %5px %6px; }"
                       "QPushButton:hover { background: %7; }"
                       "QPushButton:pressed { background: %8; }"
                       "QPushButton:focus { border-color: %9; }")
            .arg(ViewParts::styleColor(accent), ViewParts::styleColor(onAccent))
            .arg(kFocusRing)
            .arg(height / 2)
            .arg(8 - kFocusRing)
            .arg(20 - kFocusRing)
            .arg(
                ViewParts::styleColor(accent.lighter(112)), ViewParts::styleColor(accent.darker(115)), ring));
}

void TutorialOverlayView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The veil, with the hole cut out by the even-odd rule.
    QPainterPath veil;
    veil.addRect(QRectF(rect()));
    // QPainterPath fills with the odd-even rule by default, so the rounded rect inside the full
    // rect is left unfilled and the target shows through.
    if (const std::optional<QRectF> cut = hole())
        veil.addRoundedRect(*cut, TutorialGeometry::kHoleRadius, TutorialGeometry::kHoleRadius);
    painter.fillPath(veil, ThemeColors::current(ColorToken::Scrim));

    // Painted in order of veil, bubble, arrow, then dots, each over the one before.
    if (const std::optional<QRectF> bubble = bubbleRect())
        paintBubble(painter, *bubble);
    if (const std::optional<HandDrawnArrow> pointer = arrow())
        paintArrow(painter, *pointer);
    paintDots(painter);
}

void TutorialOverlayView::paintBubble(QPainter &painter, const QRectF &bubble) const
{
    QPainterPath shape;
    shape.addRoundedRect(bubble, TutorialGeometry::kBubbleRadius, TutorialGeometry::kBubbleRadius);
    // The shadow is painted before the fill so it sits under the bubble.
    SoftShadow::paint(painter, shape, ViewParts::color(ColorToken::Shadow, kBubbleShadowOpacity),
        kBubbleShadowRadius, kBubbleShadowOffset);
    painter.fillPath(shape, ViewParts::color(ColorToken::Accent, kBubbleOpacity));
    painter.setFont(bubbleFont());
    painter.setPen(ThemeColors::current(ColorToken::OnAccent));
    // The text is drawn in the bubble less the same padding bubbleRect added, so it fills the area
    // that was measured.
    painter.drawText(
        bubble.marginsRemoved({TutorialGeometry::kBubblePaddingX, TutorialGeometry::kBubblePaddingY,
            TutorialGeometry::kBubblePaddingX, TutorialGeometry::kBubblePaddingY}),
        Qt::AlignCenter, message());
}

void TutorialOverlayView::paintArrow(QPainter &painter, const HandDrawnArrow &pointer) const
{
    const QPainterPath path = pointer.path();
    if (path.isEmpty())
        return;
    QPen pen(ViewParts::color(ColorToken::OnAccent, kArrowOpacity), kArrowWidth, Qt::SolidLine, Qt::RoundCap,
        Qt::RoundJoin);
    pen.setMiterLimit(10);
    QPainterPathStroker stroker(pen);
    // The arrow is a stroked line, so its shadow is cast from the stroke's outline rather than
    // from the path itself.
    SoftShadow::paint(painter, stroker.createStroke(path),
        ViewParts::color(ColorToken::Shadow, kArrowShadowOpacity), kArrowShadowRadius);
    painter.strokePath(path, pen);
}

void TutorialOverlayView::paintDots(QPainter &painter) const
{
    const QRect slot = dotsRect();
    painter.setPen(Qt::NoPen);
    for (int dot = 0; dot < int(TutorialStepDef::table().size()); ++dot) {
        painter.setBrush(ViewParts::color(
            ColorToken::OnAccent, TutorialGeometry::dotOpacity(dot, m_dotsFrom, m_step, m_dotsProgress)));
        painter.drawEllipse(
            QRectF(slot.left() + dot * (kDotSize + kDotSpacing), slot.top(), kDotSize, kDotSize));
    }
}

// The veil keeps every mouse event from the window beneath; only the bubble answers.
void TutorialOverlayView::mousePressEvent(QMouseEvent *event)
{
    // A press is remembered only for a left press on the bubble. Every press is accepted so none
    // reaches the window beneath.
    m_pressedOnBubble = event->button() == Qt::LeftButton && isOnBubble(event->position());
    event->accept();
}

void TutorialOverlayView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Both the press and the release must be left-button presses on the bubble, so dragging off
    // the bubble cancels the tap.
    const bool tapped
        = m_pressedOnBubble && event->button() == Qt::LeftButton && isOnBubble(event->position());
    // The flag is cleared before the callback, which may change the step or delete the overlay's
    // state.
    m_pressedOnBubble = false;
    if (tapped && m_onNext)
        m_onNext();
}

void TutorialOverlayView::mouseMoveEvent(QMouseEvent *event)
{
    // The pointing hand shows only over the bubble's rounded shape, the same area that answers a
    // tap.
    setCursor(isOnBubble(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    event->accept();
}

void TutorialOverlayView::wheelEvent(QWheelEvent *event)
{
    // Wheel and context-menu events are accepted so they never reach the window beneath.
    event->accept();
}

void TutorialOverlayView::contextMenuEvent(QContextMenuEvent *event)
{
    event->accept();
}

void TutorialOverlayView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The bar's place depends on the width and on where the hole sits, so it is recomputed on
    // every resize.
    placeBar();
}

void TutorialOverlayView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The keys belong to the tour while it is shown.
    m_next->setFocus(Qt::OtherFocusReason);
}

void TutorialOverlayView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
        // The style sheets hold the colours as text, so a palette change has to rebuild them.
        restyle();
        update();
        break;
    case QEvent::EnabledChange:
        // The owner disables the overlay while it fades away.
        if (!isEnabled())
            handBackFocus();
        break;
    default:
        break;
    }
}

bool TutorialOverlayView::focusNextPrevChild(bool next)
{
    // Tab and Backtab stay between the bar's two buttons.
    QPushButton *to = focusWidget() == m_skip ? m_next : m_skip;
    // Returning true tells Qt the move is handled. Tab from skip goes to next, Backtab from next
    // goes to skip, and focus never leaves the pair.
    to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void TutorialOverlayView::handBackFocus()
{
    // Disabling the overlay has already cleared the focus of its buttons.
    QWidget *focused = window()->focusWidget();
    // Focus is only restored when nothing, the overlay or one of its children has it, so focus the
    // user has moved elsewhere is left alone.
    const bool ours = !focused || focused == this || isAncestorOf(focused);
    // The earlier widget only gets focus back while it still exists and is enabled and visible.
    if (ours && m_previousFocus && m_previousFocus->isEnabled() && m_previousFocus->isVisible())
        m_previousFocus->setFocus(Qt::OtherFocusReason);
}

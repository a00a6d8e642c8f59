/*
 * Pure layout for the tutorial overlay, all in the overlay's coordinates: the hole around a
 * target, the bubble's centre and rectangle, the arrow, where the button bar goes, and the page
 * dots' opacities. TutorialOverlayView calls these on each paint or layout pass with the current
 * step's target and the widget's rect, so none of them keeps any state.
 */
#include "ui/onboarding/TutorialGeometry.h"

namespace TutorialGeometry {

QRectF hole(const QRectF &target)
{
    // Negative left and top with positive right and bottom grow the rect on every side; a target
    // at (100, 200) sized 50×30 gives a hole at (90, 194) sized 70×42.
    return target.adjusted(-kHoleMarginX, -kHoleMarginY, kHoleMarginX, kHoleMarginY);
}

QPointF bubbleCenter(TutorialStepDef::ArrowDirection direction, const QRectF &target)
{
    // Only Up and Right are handled, here and in arrow; any other value of the direction reaches
    // Q_UNREACHABLE.
    switch (direction) {
    case TutorialStepDef::ArrowDirection::Up:
        return {target.center().x(), target.top() - 80};
    case TutorialStepDef::ArrowDirection::Right:
        return {target.right() + 140, target.center().y()};
    }
    Q_UNREACHABLE();
    return {};
}

QRectF bubbleRect(const QPointF &centre, const QSizeF &textSize)
{
    const QSizeF size
        = textSize.grownBy({kBubblePaddingX, kBubblePaddingY, kBubblePaddingX, kBubblePaddingY});
    // The padding is added on both sides, so a 100×20 text gives a 136×48 bubble, and its top left
    // is the centre less (68, 24).
    return {centre - QPointF(size.width() / 2, size.height() / 2), size};
}

QRectF keptInside(const QRectF &bubble, const QRectF &bounds, qreal margin)
{
    const QRectF room = bounds.marginsRemoved({margin, margin, margin, margin});
    QPointF topLeft = bubble.topLeft();
    // qMin pulls the bubble back so its right edge fits, and qMax is applied last, so it wins when
    // the bubble is wider than the room. Example: room 8 to 792, bubble 100 wide at x 750:
    // min(750, 692) = 692, max(8, 692) = 692.
    topLeft.setX(qMax(room.left(), qMin(topLeft.x(), room.right() - bubble.width())));
    topLeft.setY(qMax(room.top(), qMin(topLeft.y(), room.bottom() - bubble.height())));
    return {topLeft, bubble.size()};
}

HandDrawnArrow arrow(TutorialStepDef::ArrowDirection direction, const QRectF &target)
{
    const qreal midX = target.center().x();
    const qreal midY = target.center().y();
    switch (direction) {
    case TutorialStepDef::ArrowDirection::Up:
        return {{midX + 4, target.top() - 48}, {midX, target.top() - 8}};
    case TutorialStepDef::ArrowDirection::Right:
        return {{target.right() + 36, midY + 2}, {target.right() + 14, midY}};
    }
    Q_UNREACHABLE();
    return {};
}

BarPlace barPlace(const std::optional<QRectF> &hole, const QRectF &bounds, qreal barWidth, qreal barHeight)
{
    const BarPlace across {false, bounds.left() + kBarPaddingX, bounds.right() - kBarPaddingX};
    // The band is the strip at the bottom that the bar and its padding take up; only a hole
    // reaching into this strip moves the bar.
    const QRectF band(
        bounds.left(), bounds.bottom() - kBarPaddingY - barHeight, bounds.width(), kBarPaddingY + barHeight);
    if (!hole || !hole->intersects(band))
        return across;
    const BarPlace leftOfHole {false, across.left, hole->left() - kBarPaddingX};
    const BarPlace rightOfHole {false, hole->right() + kBarPaddingX, across.right};
    // On a tie the room left of the hole is used.
    const BarPlace &wider
        = leftOfHole.right - leftOfHole.left >= rightOfHole.right - rightOfHole.left ? leftOfHole : rightOfHole;
    if (wider.right - wider.left >= barWidth)
        return wider;
    // Neither side is wide enough, so the bar goes to the top across the full width.
    return {true, across.left, across.right};
}

bool isDotLit(int dot, int step)
{
    return dot == step;
}

qreal dotOpacity(int dot, int from, int to, qreal progress)
{
    const qreal t = qBound(0.0, progress, 1.0);
    const qreal before = isDotLit(dot, from) ? 1.0 : kDimDotOpacity;
    const qreal after = isDotLit(dot, to) ? 1.0 : kDimDotOpacity;
    // A linear blend. For a dot lit only on `from` at progress 0.5: 1 + (0.35 − 1) × 0.5 = 0.675.
    return before + (after - before) * t;
}

bool isFinalStep(int step)
{
    // Uses >=, so any step number past the last one also counts as final.
    return step >= TutorialStepDef::lastStep();
}

} // namespace TutorialGeometry

/*
 * Builds the arrow as one cubic shaft from `from` to `to`, followed by two barb strokes from the
 * tip, all scaled to the distance between the ends.
 */
#include "ui/onboarding/HandDrawnArrow.h"

#include <QtMath>

#include <algorithm>
#include <cmath>

QPainterPath HandDrawnArrow::path() const
{
    const QPointF d = to - from;
    const qreal length = std::hypot(d.x(), d.y());
    QPainterPath arrow;
    if (length <= 1)
        return arrow;

    // Control points off the shaft on opposite sides give the hand-drawn bend.
    const QPointF normal(-d.y() / length, d.x() / length);
    // The control points sit at one third and two thirds of the way, pushed 12% and 8% of the
    // length to opposite sides; on a 100-pixel arrow that is 12 and 8 pixels.
    const QPointF control1 = from + 0.33 * d + (0.12 * length) * normal;
    const QPointF control2 = from + 0.66 * d - (0.08 * length) * normal;
    arrow.moveTo(from);
    arrow.cubicTo(control1, control2, to);

    // The head is 35% of the length, capped at 10: a 20-pixel arrow gets 7, and anything longer
    // than about 28.6 pixels gets 10.
    const qreal head = std::min(0.35 * length, 10.0);
    const qreal angle = std::atan2(d.y(), d.x());
    const qreal spread = M_PI / 5;
    const QPointF barb1 = to - head * QPointF(std::cos(angle - spread), std::sin(angle - spread));
    const QPointF barb2 = to - head * QPointF(std::cos(angle + spread), std::sin(angle + spread));
    arrow.lineTo(barb1);
    // Moving back to the tip starts the second barb as a separate stroke, so no line joins the two
    // barb ends.
    arrow.moveTo(to);
    arrow.lineTo(barb2);
    return arrow;
}

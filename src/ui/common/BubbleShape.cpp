#include "ui/common/BubbleShape.h"

namespace BubbleShape {

QPainterPath path(const QSizeF &size, qreal tailWidth, qreal cornerRadius)
{
    const qreal w = size.width();
    const qreal h = size.height();
    const qreal t = tailWidth;
    const qreal r = cornerRadius;
    const qreal d = 2 * r;
    // Qt measures arc angles counter-clockwise on screen; the outline runs clockwise, so each
    // quarter arc sweeps -90 degrees.
    QPainterPath p;
    p.moveTo(t + r, 0);
    p.lineTo(w - r, 0);
    p.arcTo(QRectF(w - d, 0, d, d), 90, -90);
    p.lineTo(w, h - r);
    p.arcTo(QRectF(w - d, h - d, d, d), 0, -90);
    p.lineTo(t + r, h);
    p.arcTo(QRectF(t, h - d, d, d), -90, -90);
    // The tail, at a fixed height; on a bubble shorter than 30 the edge runs down to it first.
    p.lineTo(t, 18);
    p.quadTo(QPointF(2, 17), QPointF(0, 10));
    p.quadTo(QPointF(2, 14), QPointF(t, 13));
    p.lineTo(t, r);
    p.arcTo(QRectF(t, 0, d, d), 180, -90);
    p.closeSubpath();
    return p;
}

} // namespace BubbleShape

/*
 * Fills and strokes shapes in horizontal bands of kBandHeight instead of in one paint call.
 * fillPath cuts a path into band strips by intersection. fill and stroke take a StraightShape: its
 * straight middle, from straightTop to straightBottom, is painted as plain rectangles, and its
 * curved ends are painted clipped to the rows above and below that middle. When shortHeight is
 * positive, shortPath supplies the top end, and a copy of it moved down to the shape's bottom
 * supplies the lower end.
 */
#include "ui/common/BandedFill.h"

#include <QPainter>
#include <QtMath>

namespace BandedFill {

void fillPath(QPainter &painter, const QPainterPath &path, const QColor &color)
{
    const QRectF bounds = path.boundingRect();
    // A path no taller than one band is filled in a single call.
    if (bounds.height() <= kBandHeight) {
        painter.fillPath(path, color);
        return;
    }
    // Bands start at the floored top, so they sit on whole pixels. Each band is 1 px wider than
    // the bounds on both sides, so the intersection never trims anything horizontally.
    for (qreal top = qFloor(bounds.top()); top < bounds.bottom(); top += kBandHeight) {
        QPainterPath band;
        band.addRect(QRectF(bounds.left() - 1, top, bounds.width() + 2, kBandHeight));
        painter.fillPath(path.intersected(band), color);
    }
}

void fillRect(QPainter &painter, const QRectF &rect, const QColor &color)
{
    // The last band is shortened to rect.bottom() − top, so nothing is painted below the rect.
    for (qreal top = rect.top(); top < rect.bottom(); top += kBandHeight)
        painter.fillRect(QRectF(rect.left(), top, rect.width(), std::min<qreal>(kBandHeight, rect.bottom() - top)), color);
}

namespace {

// Draws `draw` with the painter clipped to the rows from `top` to `bottom`.
template<typename Draw>
void inRows(QPainter &painter, const QRectF &bounds, qreal top, qreal bottom, Draw draw)
{
    // An empty or inverted row range draws nothing.
    if (bottom <= top)
        return;
    painter.save();
    // The extra 4 px on each side keep antialiased edges that spill past the bounds. IntersectClip
    // also respects any clip the caller has already set.
    painter.setClipRect(QRectF(bounds.left() - 4, top, bounds.width() + 8, bottom - top), Qt::IntersectClip);
    draw();
    painter.restore();
}

} // namespace

void fill(QPainter &painter, const StraightShape &shape, const QColor &color)
{
    const QRectF bounds = shape.path.boundingRect();
    // When the straight part is shorter than a band, splitting gains nothing, so the whole path
    // goes through fillPath.
    if (shape.straightBottom - shape.straightTop < kBandHeight) {
        fillPath(painter, shape.path, color);
        return;
    }
    const bool hasShort = shape.shortHeight > 0;
    const QPainterPath &top = hasShort ? shape.shortPath : shape.path;
    // The short path is moved down until its bottom meets the full path's bottom, and this copy
    // draws the lower end.
    const QPainterPath bottom
        = hasShort ? shape.shortPath.translated(0, bounds.bottom() - shape.shortPath.boundingRect().bottom()) : shape.path;
    // The end ranges reach one pixel past the bounds, above and below, so no edge row is lost to
    // the clip.
    inRows(painter, bounds, bounds.top() - 1, shape.straightTop, [&] { painter.fillPath(top, color); });
    inRows(painter, bounds, shape.straightBottom, bounds.bottom() + 1, [&] { painter.fillPath(bottom, color); });
    fillRect(painter,
        QRectF(shape.left, shape.straightTop, shape.right - shape.left, shape.straightBottom - shape.straightTop),
        color);
}

void stroke(QPainter &painter, const StraightShape &shape, const QColor &color, qreal width)
{
    // The bounds grow by the pen width so the clip keeps the whole stroke.
    const QRectF bounds = shape.path.boundingRect().adjusted(-width, -width, width, width);
    const auto draw = [&](const QPainterPath &path) {
        // The path is copied into the returned lambda, so the lambda does not depend on how long
        // its argument lives.
        return [&painter, &color, width, path] {
            painter.setPen(QPen(color, width));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(path);
        };
    };
    if (shape.straightBottom - shape.straightTop < kBandHeight) {
        inRows(painter, bounds, bounds.top(), bounds.bottom(), draw(shape.path));
        return;
    }
    const bool hasShort = shape.shortHeight > 0;
    const QPainterPath bottom = hasShort
        ? shape.shortPath.translated(0, shape.path.boundingRect().bottom() - shape.shortPath.boundingRect().bottom())
        : shape.path;
    inRows(painter, bounds, bounds.top(), shape.straightTop, draw(hasShort ? shape.shortPath : shape.path));
    inRows(painter, bounds, shape.straightBottom, bounds.bottom(), draw(bottom));
    const qreal height = shape.straightBottom - shape.straightTop;
    // The straight sides are stroked as rectangles one pen-width wide, centred on shape.left and
    // shape.right.
    fillRect(painter, QRectF(shape.left - width / 2, shape.straightTop, width, height), color);
    fillRect(painter, QRectF(shape.right - width / 2, shape.straightTop, width, height), color);
}

} // namespace BandedFill

#pragma once

#include <QColor>
#include <QPainterPath>

class QPainter;
class QRectF;

// Fills shapes in horizontal bands a few rows high. The raster engine splits a fill of many
// rows into pieces for its worker threads and waits for them; for the translucent backgrounds
// the chat draws on every scroll step, waking the threads costs more than the fill. Bands meet
// on whole pixel rows, so no seam shows.
namespace BandedFill {

inline constexpr int kBandHeight = 16;

// Any shape: cut into bands (each cut costs a path intersection, so keep this for small ones).
void fillPath(QPainter &painter, const QPainterPath &path, const QColor &color);
// A rectangle, anti-aliased when its edges fall between pixels.
void fillRect(QPainter &painter, const QRectF &rect, const QColor &color);

// A shape whose sides are straight and upright between the whole rows `straightTop` and
// `straightBottom`, at `left` and `right` (a rounded rectangle between its corners, a speech
// bubble below its tail): its two ends are drawn from the path, the part between as rectangles.
struct StraightShape
{
    QPainterPath path;
    // The same shape made only `shortHeight` high (its ends unchanged, its straight part short),
    // from the same top: drawing the ends from it costs the same for every height. Optional.
    QPainterPath shortPath;
    int shortHeight = 0;
    int straightTop = 0;
    int straightBottom = 0;
    qreal left = 0;
    qreal right = 0;
};

void fill(QPainter &painter, const StraightShape &shape, const QColor &color);
// The outline, `width` wide and centred on the path.
void stroke(QPainter &painter, const StraightShape &shape, const QColor &color, qreal width);

} // namespace BandedFill

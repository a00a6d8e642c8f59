#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>

class QPainter;

// A shadow as the platform's views draw one: the shape blurred (close to a Gaussian of about
// half `radius`), in `colour` (its alpha is the shadow's strength), moved by `offset`. Paint it
// before the shape itself.
namespace SoftShadow {

void paint(QPainter &painter, const QPainterPath &shape, const QColor &colour, qreal radius,
    const QPointF &offset = {});

} // namespace SoftShadow

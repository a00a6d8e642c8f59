#pragma once

#include <QPainterPath>
#include <QPointF>

// The coach marks' arrow: a shaft with a slight S-bend from `from` to `to` and an open head of
// two barbs at `to`, 36 degrees either side of the shaft. The points are absolute; the path is
// meant to be stroked, never filled.
struct HandDrawnArrow
{
    QPointF from;
    QPointF to;

    // Empty when the ends are at most one pixel apart.
    QPainterPath path() const;

    friend bool operator==(const HandDrawnArrow &, const HandDrawnArrow &) = default;
};

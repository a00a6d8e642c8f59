#pragma once

#include <QPainterPath>
#include <QSizeF>

// The hand-drawn speech-bubble outline of other members' messages and the thinking indicator:
// a rounded rectangle whose body starts `tailWidth` from the left, with a small tail on the left
// edge near the top (leaving the body at y = 18, tip at (0, 10), rejoining at y = 13) whatever
// the height. Coordinates start at (0, 0); translate to place it.
namespace BubbleShape {

inline constexpr qreal kTailWidth = 10;
inline constexpr qreal kCornerRadius = 12;

QPainterPath path(const QSizeF &size, qreal tailWidth = kTailWidth, qreal cornerRadius = kCornerRadius);

} // namespace BubbleShape

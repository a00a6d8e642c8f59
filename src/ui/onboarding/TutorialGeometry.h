#pragma once

#include "ui/onboarding/HandDrawnArrow.h"
#include "ui/onboarding/TutorialStepDef.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

// Where the coach marks stand around a target rectangle; everything in the overlay's
// coordinates. Pure functions, so the layout is tested without painting.
namespace TutorialGeometry {

inline constexpr qreal kHoleMarginX = 10;
inline constexpr qreal kHoleMarginY = 6;
inline constexpr qreal kHoleRadius = 10;
inline constexpr qreal kBubblePaddingX = 18;
inline constexpr qreal kBubblePaddingY = 14;
inline constexpr qreal kBubbleRadius = 14;
inline constexpr qreal kBubbleMargin = 8;
inline constexpr int kBarPaddingX = 24;
inline constexpr int kBarPaddingY = 28;

// The rounded hole cut into the veil: the target grown by 10 left and right, 6 top and bottom.
QRectF hole(const QRectF &target);

// The bubble's centre: 80 above the target's top edge (Up) or 140 right of its right edge (Right).
QPointF bubbleCenter(TutorialStepDef::ArrowDirection direction, const QRectF &target);

// The bubble around a text of `textSize`, centred on `centre`.
QRectF bubbleRect(const QPointF &centre, const QSizeF &textSize);

// `bubble` moved the least that keeps it `margin` inside `bounds` (a target at the window's edge
// would otherwise push it out of sight); one larger than the bounds keeps its top left corner in.
QRectF keptInside(const QRectF &bubble, const QRectF &bounds, qreal margin = kBubbleMargin);

// The arrow from the bubble towards the target, ending just short of it.
HandDrawnArrow arrow(TutorialStepDef::ArrowDirection direction, const QRectF &target);

// Where the bar stands: at the bottom (28 above the edge) across `bounds` less 24 either side.
// A hole reaching into that band would be covered: the bar then keeps to the bottom in the wider
// room beside the hole when `barWidth` fits there (a list down the window's side), else it goes
// to the top (28 below the edge) across the whole width.
struct BarPlace
{
    bool atTop = false;
    qreal left = 0;
    qreal right = 0;

    friend bool operator==(const BarPlace &, const BarPlace &) = default;
};
BarPlace barPlace(const std::optional<QRectF> &hole, const QRectF &bounds, qreal barWidth, qreal barHeight);

// Whether page dot `dot` is lit on `step`: only the step's own dot, so none past the last step.
bool isDotLit(int dot, int step);

inline constexpr qreal kDimDotOpacity = 0.35;

// Page dot `dot`'s opacity `progress` (0 to 1, eased) of the way from step `from` to step `to`:
// the dot lit on `to` brightens as the one lit on `from` dims; the others stay dim.
qreal dotOpacity(int dot, int from, int to, qreal progress);

// The last step's forward button finishes the tour ("はじめる！" instead of "次へ").
bool isFinalStep(int step);

} // namespace TutorialGeometry

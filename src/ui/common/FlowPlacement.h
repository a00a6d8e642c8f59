#pragma once

#include <QList>
#include <QRect>
#include <QSize>

#include <optional>

// The geometry of a flow of items that wraps into lines, each line centred horizontally.
// Pure functions over the items' ideal sizes, so the breaking and placing rules can be checked
// without widgets. The same spacing separates neighbours on a line and neighbouring lines.
namespace FlowPlacement {

// Item indexes per line, in order. Without a width every item lands on one line. An item goes
// to a new line only when the line already holds one and adding it would exceed the width
// (an exact fit stays); an item wider than the width gets a line of its own. No items: one
// empty line.
QList<QList<int>> breakLines(const QList<QSize> &sizes, int spacing, std::optional<int> width);

// The size the flow asks for: the given width (0 when open, never the widest line) by the sum
// of the line heights plus the spacing between lines.
QSize size(const QList<QSize> &sizes, int spacing, std::optional<int> width);

// Each item's rectangle inside `bounds`, broken at the bounds' width: lines run down from the
// top, each centred on the bounds' horizontal middle (a line wider than the bounds overflows
// both sides equally), every item at its ideal size with its top on the line's top.
QList<QRect> place(const QList<QSize> &sizes, int spacing, const QRect &bounds);

} // namespace FlowPlacement

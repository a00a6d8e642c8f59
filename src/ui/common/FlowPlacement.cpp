/*
 * Breaks items into lines greedily by running width, then measures or positions them. size and
 * place both call breakLines, so the height a layout asks for matches the rectangles it later
 * gets. A line's height is its tallest item, and spacing is added only between neighbours.
 */
#include "ui/common/FlowPlacement.h"

#include <algorithm>

namespace FlowPlacement {

namespace {

int lineHeight(const QList<QSize> &sizes, const QList<int> &line)
{
    int height = 0;
    for (int index : line)
        height = std::max(height, sizes.at(index).height());
    return height;
}

int lineWidth(const QList<QSize> &sizes, const QList<int> &line, int spacing)
{
    int width = 0;
    for (int i = 0; i < line.size(); ++i)
        width += sizes.at(line.at(i)).width() + (i > 0 ? spacing : 0);
    return width;
}

// Rounds towards negative infinity so overflowing and fitting lines centre the same way.
int floorHalf(int value)
{
    // Examples: 5 gives 2, and -5 gives -3.
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

} // namespace

QList<QList<int>> breakLines(const QList<QSize> &sizes, int spacing, std::optional<int> width)
{
    // It starts with one empty line, so no items still yields one line, of height 0.
    QList<QList<int>> lines {QList<int>()};
    int running = 0;
    for (int index = 0; index < sizes.size(); ++index) {
        const int itemWidth = sizes.at(index).width();
        // For example, with width 100, spacing 10 and three items 40 wide: the first gives a
        // running width of 40, the second 40+10+40 = 90, which fits; for the third, 90+10+40 = 140
        // > 100, so it opens a new line.
        if (width && !lines.last().isEmpty() && running + spacing + itemWidth > *width) {
            lines.append(QList<int>());
            running = 0;
        }
        if (!lines.last().isEmpty())
            running += spacing;
        lines.last().append(index);
        running += itemWidth;
    }
    return lines;
}

QSize size(const QList<QSize> &sizes, int spacing, std::optional<int> width)
{
    const QList<QList<int>> lines = breakLines(sizes, spacing, width);
    int height = 0;
    for (int i = 0; i < lines.size(); ++i)
        height += lineHeight(sizes, lines.at(i)) + (i > 0 ? spacing : 0);
    return QSize(width.value_or(0), height);
}

QList<QRect> place(const QList<QSize> &sizes, int spacing, const QRect &bounds)
{
    QList<QRect> rects(sizes.size());
    int y = bounds.top();
    for (const QList<int> &line : breakLines(sizes, spacing, bounds.width())) {
        int x = bounds.left() + floorHalf(bounds.width() - lineWidth(sizes, line, spacing));
        for (int index : line) {
            rects[index] = QRect(QPoint(x, y), sizes.at(index));
            x += sizes.at(index).width() + spacing;
        }
        // Spacing is also added after the last line, but y is not used afterwards.
        y += lineHeight(sizes, line) + spacing;
    }
    return rects;
}

} // namespace FlowPlacement

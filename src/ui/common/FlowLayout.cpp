/*
 * Owns its items and leaves all breaking and placing to FlowPlacement. visibleSizes collects the
 * size hints of non-empty items; heightForWidth and setGeometry pass them with the width inside
 * the margins, and sizeHint puts every item on one line. Adding or taking an item invalidates the
 * layout so parents query it again.
 */
#include "ui/common/FlowLayout.h"

#include "ui/common/FlowPlacement.h"

#include <algorithm>

FlowLayout::FlowLayout(int spacing, QWidget *parent)
    : QLayout(parent)
    , m_spacing(spacing)
{
    // Margins start at zero.
    setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout()
{
    // takeAt returns null once the list is empty, which ends the loop; each item still held is
    // deleted.
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

void FlowLayout::addItem(QLayoutItem *item)
{
    m_items.append(item);
    invalidate();
}

int FlowLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *FlowLayout::itemAt(int index) const
{
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    QLayoutItem *item = m_items.takeAt(index);
    invalidate();
    return item;
}

Qt::Orientations FlowLayout::expandingDirections() const
{
    // It expands in neither direction, so items keep their size hints.
    return {};
}

bool FlowLayout::hasHeightForWidth() const
{
    return true;
}

QList<QSize> FlowLayout::visibleSizes(QList<QLayoutItem *> *items) const
{
    QList<QSize> sizes;
    for (QLayoutItem *item : m_items) {
        // Empty items, such as hidden widgets, take neither room nor spacing, and setGeometry does
        // not move them.
        if (item->isEmpty())
            continue;
        sizes.append(item->sizeHint());
        // The items list stays index-aligned with the sizes, which setGeometry relies on when it
        // assigns the rectangles.
        if (items)
            items->append(item);
    }
    return sizes;
}

int FlowLayout::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // The inner width is never negative.
    const int inner = std::max(0, width - margins.left() - margins.right());
    return FlowPlacement::size(visibleSizes(nullptr), m_spacing, inner).height() + margins.top()
        + margins.bottom();
}

QSize FlowLayout::sizeHint() const
{
    // Everything on one line: the width a caller gives when nothing constrains it.
    const QList<QSize> sizes = visibleSizes(nullptr);
    int width = 0;
    for (int i = 0; i < sizes.size(); ++i)
        width += sizes.at(i).width() + (i > 0 ? m_spacing : 0);
    const QMargins margins = contentsMargins();
    // The width is summed here because FlowPlacement::size returns 0 for an open width. For
    // example, items 30 and 40 wide with spacing 6 give 76; the height is the tallest item.
    return QSize(width, FlowPlacement::size(sizes, m_spacing, std::nullopt).height())
        + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::minimumSize() const
{
    // The minimum is the widest item by the tallest item, enough for each item on a line of its
    // own.
    QSize widest;
    for (const QSize &size : visibleSizes(nullptr))
        widest = widest.expandedTo(size);
    const QMargins margins = contentsMargins();
    return widest + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

void FlowLayout::setGeometry(const QRect &rect)
{
    QLayout::setGeometry(rect);
    QList<QLayoutItem *> items;
    const QList<QSize> sizes = visibleSizes(&items);
    // The rectangles come back in the same order as the sizes.
    const QList<QRect> rects = FlowPlacement::place(sizes, m_spacing, rect.marginsRemoved(contentsMargins()));
    for (int i = 0; i < items.size(); ++i)
        items.at(i)->setGeometry(rects.at(i));
}

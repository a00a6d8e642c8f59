/*
 * Stacks rows top to bottom at the list's width and keeps shown only those within kOverscan pixels
 * of the viewport. place() sets each row's rectangle, fixes the list's height to their sum and
 * then updates which rows are shown; setRows, every resize and every layout request a row posts
 * all run it.
 */
#include "ui/panels/ProcessRowList.h"

#include <QEvent>

namespace {

// Rows kept shown beyond each edge of the viewport, in pixels.
constexpr int kOverscan = 200;

} // namespace

ProcessRowList::ProcessRowList(QWidget *viewport, QWidget *parent)
    : QWidget(parent)
    , m_viewport(viewport)
{
    setObjectName(QStringLiteral("processRows"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // place() fixes the height itself; height-for-width lets a layout ask how tall the rows would
    // be at another width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ProcessRowList::setRows(const QList<QWidget *> &rows)
{
    m_rows = rows;
    for (QWidget *row : std::as_const(m_rows)) {
        if (row->parentWidget() != this)
            row->setParent(this);
    }
    place();
}

namespace {

int rowHeight(QWidget *row, int width)
{
    // A negative answer means the row has no height-for-width, so its size hint's height is used
    // instead.
    const int height = row->heightForWidth(width);
    return height >= 0 ? height : row->sizeHint().height();
}

} // namespace

int ProcessRowList::heightForWidth(int width) const
{
    int height = 0;
    for (QWidget *row : m_rows)
        height += rowHeight(row, width);
    return height;
}

QSize ProcessRowList::sizeHint() const
{
    return {width(), heightForWidth(width())};
}

void ProcessRowList::place()
{
    // A row asks again only when its own content changed; the rest answer from their cache.
    int top = 0;
    for (QWidget *row : std::as_const(m_rows)) {
        // Example: rows answering 40 and 60 get y 0..39 and 40..99, and the list becomes 100 tall.
        const QRect area(0, top, width(), rowHeight(row, width()));
        if (row->geometry() != area)
            row->setGeometry(area);
        top += area.height();
    }
    updateVisibleRows();
    if (minimumHeight() != top || maximumHeight() != top) {
        setFixedHeight(top);
        updateGeometry();
    }
}

void ProcessRowList::updateVisibleRows()
{
    // The viewport's rectangle in list coordinates, grown by 200 above and below: with the
    // viewport's top at y 500 and a height of 300, rows touching y 300..999 are shown.
    const QRect seen
        = QRect(mapFrom(m_viewport, QPoint(0, 0)), m_viewport->size()).adjusted(0, -kOverscan, 0, kOverscan);
    for (QWidget *row : std::as_const(m_rows)) {
        const bool inSight = row->geometry().intersects(seen);
        if (inSight == row->isHidden())
            row->setVisible(inSight);
    }
}

bool ProcessRowList::event(QEvent *event)
{
    // A row's size changed (it grew details, or its text wraps anew).
    if (event->type() == QEvent::LayoutRequest)
        place();
    return QWidget::event(event);
}

void ProcessRowList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

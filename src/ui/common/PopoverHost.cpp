/*
 * place computes the geometry from rectangles alone. popUp feeds it the anchor's global rectangle,
 * the popover's preferred size and the screen's usable area, then shows the frame. Escape closes
 * it, and hideEvent emits closed however it is hidden.
 */
#include "ui/common/PopoverHost.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

PopoverHost::Placement PopoverHost::place(const QRect &anchor, const QSize &size, const QRect &available)
{
    const QRect area = available.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    Placement result;
    int x = anchor.left() + anchor.width() / 2 - size.width() / 2;
    // qMax keeps the left edge when the popover is wider than the area. Example: area 8..1911,
    // width 280, anchor centre 1900 gives x 1760, clamped to 1632.
    x = qBound(area.left(), x, qMax(area.left(), area.right() + 1 - size.width()));
    int y = anchor.bottom() + 1 + kGap;
    const int roomBelow = area.bottom() + 1 - y;
    const int roomAbove = anchor.top() - kGap - area.top();
    // The popover flips above only when it does not fit below and there is strictly more room
    // above. Otherwise it stays below and is pushed up to fit, which may cover the anchor.
    if (size.height() > roomBelow && roomAbove > roomBelow) {
        result.edge = Edge::Above;
        y = anchor.top() - kGap - size.height();
        y = qMax(y, area.top());
    } else {
        y = qMin(y, qMax(area.top(), area.bottom() + 1 - size.height()));
    }
    result.geometry = QRect(QPoint(x, y), size);
    return result;
}

PopoverHost::PopoverHost(QWidget *content, QWidget *parent)
    : QFrame(parent, Qt::Popup)
    , m_content(content)
{
    // Closing only hides the frame; the object lives on until its parent or owner deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    content->setParent(this);
    layout->addWidget(content);
}

void PopoverHost::popUp(QWidget *anchor)
{
    popUp(anchor, anchor->rect());
}

void PopoverHost::popUp(QWidget *owner, const QRect &area)
{
    // The layout is settled first, so the size hint read below matches the content.
    adjustSize();
    const QRect anchorRect(owner->mapToGlobal(area.topLeft()), area.size());
    // Falls back to the primary screen and then to a large fixed area, so place always gets a
    // rectangle.
    QScreen *screen = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    const Placement placement = place(anchorRect, sizeHint().expandedTo(minimumSizeHint()),
        screen ? screen->availableGeometry() : QRect(QPoint(0, 0), QSize(10000, 10000)));
    m_edge = placement.edge;
    setGeometry(placement.geometry);
    show();
    if (m_content)
        m_content->setFocus(Qt::PopupFocusReason);
}

void PopoverHost::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

void PopoverHost::hideEvent(QHideEvent *event)
{
    QFrame::hideEvent(event);
    Q_EMIT closed();
}

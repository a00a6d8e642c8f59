/*
 * Paints a layer over the shown rows: a veil of the window colour over every row whose opacity is
 * below 1, and the accent ring around the highlighted one. It keeps no state and reads the rows,
 * their opacity and the highlight from the list on each paint.
 */
#include "ui/chat/MessageListOverlay.h"

#include "ui/chat/ChatStyle.h"
#include "ui/chat/MessageListView.h"

#include <QPainter>
#include <QPainterPath>

MessageListOverlay::MessageListOverlay(MessageListView &list, QWidget *viewport)
    : QWidget(viewport)
    , m_list(list)
{
    setObjectName(QStringLiteral("messageListOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void MessageListOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A row at opacity 0.35 over the list's background is that background laid over it at 0.65.
    QColor veil = m_list.palette().color(QPalette::Window);
    veil.setAlphaF(1.0 - kDimmedOpacity);
    for (const MessageListView::ShownRow &row : m_list.shownRows()) {
        // Row geometry is in viewport coordinates; subtracting this layer's position puts it in
        // the layer's own coordinates.
        const QRect area = row.geometry.translated(-pos());
        if (!area.intersects(rect()))
            continue;
        if (m_list.rowOpacity(row.id) < 1.0)
            painter.fillRect(area, veil);
        if (m_list.isHighlighted(row.id)) {
            QPainterPath path;
            path.addRoundedRect(ringRect(area, row.hasAuthor), kRingRadius, kRingRadius);
            painter.setPen(QPen(ChatStyle::color(ColorToken::Accent), kRingWidth));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(path);
        }
    }
}

// With width 2, half is 1: a row with an author is inset 11 on each side, one without reaches 6
// outside it, and top and bottom always lie 6 outside the row.
QRectF MessageListOverlay::ringRect(const QRect &row, bool hasAuthor)
{
    const qreal half = kRingWidth / 2;
    const qreal side = hasAuthor ? kRingInset + half : -kRingGap - half;
    const qreal edge = -kRingGap - half;
    return QRectF(row).adjusted(side, edge, -side, -edge);
}

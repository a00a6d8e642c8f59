/*
 * Paints a rounded highlight while the pointer is over the row and signals each change of that
 * state. Enter, leave and hide events all go through setHovering.
 */
#include "ui/panels/HoverRow.h"

#include "ui/chat/ChatStyle.h"

#include <QPainter>

HoverRow::HoverRow(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
    // Secondary clicks then arrive as customContextMenuRequested, for the owner to handle.
    setContextMenuPolicy(Qt::CustomContextMenu);
}

void HoverRow::setHovering(bool hovering)
{
    // Repeated enter or leave events emit nothing.
    if (m_hovering == hovering)
        return;
    m_hovering = hovering;
    update();
    Q_EMIT hoveringChanged(hovering);
}

void HoverRow::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    setHovering(true);
}

void HoverRow::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    setHovering(false);
}

void HoverRow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // A hidden row gets no leave event.
    setHovering(false);
}

void HoverRow::paintEvent(QPaintEvent *)
{
    if (!m_hovering)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ChatStyle::color(ColorToken::Text, 0.04));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
}

/*
 * A vertical scroll bar that keeps the style's geometry and input handling but paints only a
 * rounded handle against its trailing edge. The handle is drawn in the window-text colour at low
 * alpha, and it widens and darkens while hovered or dragged.
 */
#include "ui/common/ThinScrollBar.h"

#include "ui/common/BandedFill.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionSlider>

ThinScrollBar::ThinScrollBar(QWidget *parent)
    : QScrollBar(Qt::Vertical, parent)
{
}

QSize ThinScrollBar::sizeHint() const
{
    // The width is fixed at kWidth; the height comes from the base class.
    return {kWidth, QScrollBar::sizeHint().height()};
}

void ThinScrollBar::paintEvent(QPaintEvent *)
{
    // With nothing to scroll, nothing is drawn.
    if (maximum() <= minimum())
        return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    // The style's slider rectangle is used so the drawn handle sits where clicks and drags land.
    const QRect slider = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    if (slider.isEmpty())
        return;
    QColor colour = palette().color(QPalette::WindowText);
    // The alpha is 0.55 while dragged, 0.45 while hovered and 0.3 otherwise.
    colour.setAlphaF(isSliderDown() ? 0.55 : m_hovered ? 0.45 : 0.3);
    const qreal handleWidth = m_hovered || isSliderDown() ? 8 : 6;
    // The handle is inset 2 pixels from the trailing edge and top and is at least 16 tall, so a
    // 10-pixel slider still draws a 16-pixel handle.
    const QRectF handle(width() - handleWidth - 2, slider.top() + 2, handleWidth, std::max(16, slider.height() - 4));
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // A corner radius of half the width gives the handle round ends.
    shape.addRoundedRect(handle, handleWidth / 2, handleWidth / 2);
    BandedFill::fillPath(painter, shape, colour);
}

void ThinScrollBar::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    update();
    // The base handler still runs after the hover state is updated.
    QScrollBar::enterEvent(event);
}

void ThinScrollBar::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QScrollBar::leaveEvent(event);
}

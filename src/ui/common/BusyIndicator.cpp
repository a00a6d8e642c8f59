/*
 * Draws a spinner: while the widget is shown, a 50 ms timer moves the arc's start by 30 degrees
 * and repaints, so a full turn takes 12 frames (600 ms). Each paint draws a faint full ring, then
 * a round-capped 100-degree arc over it.
 */
#include "ui/common/BusyIndicator.h"

#include "ui/common/ThemeColors.h"

#include <QPainter>

BusyIndicator::BusyIndicator(int side, QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(side, side);
    m_frames.setInterval(50);
    connect(&m_frames, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is a seventh of the side but at least 1.5. The rectangle is inset by half the pen
    // plus half a pixel so the stroke stays inside the widget.
    const qreal pen = qMax(1.5, width() / 7.0);
    const QRectF area = QRectF(rect()).adjusted(pen / 2 + 0.5, pen / 2 + 0.5, -pen / 2 - 0.5, -pen / 2 - 0.5);
    QColor colour = ThemeColors::current(ColorToken::SecondaryText);
    QColor ring = colour;
    ring.setAlphaF(0.25);
    painter.setPen(QPen(ring, pen));
    painter.drawEllipse(area);
    painter.setPen(QPen(colour, pen, Qt::SolidLine, Qt::RoundCap));
    // Qt arc angles are in sixteenths of a degree and run counter-clockwise, so negating the angle
    // turns the arc clockwise.
    painter.drawArc(area, -m_angle * 16, 100 * 16);
}

void BusyIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_frames.start();
}

void BusyIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_frames.stop();
}

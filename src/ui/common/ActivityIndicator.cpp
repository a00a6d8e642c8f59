/*
 * Draws a spinning arc over a faint full ring, turned by a timer that runs only between show and
 * hide. Each 50 ms tick turns the arc by 30 degrees, a full turn every 600 ms. paintEvent derives
 * the stroke width from the widget's width and insets the ring so the stroke stays inside the
 * widget.
 */
#include "ui/common/ActivityIndicator.h"

#include <QPainter>

ActivityIndicator::ActivityIndicator(int side, QWidget *parent, bool fine)
    : QWidget(parent)
    , m_fine(fine)
{
    setObjectName(QStringLiteral("activityIndicator"));
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_frames.setInterval(50);
    connect(&m_frames, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

ActivityIndicator::ActivityIndicator(int side, ColorToken token, QWidget *parent)
    : ActivityIndicator(side, parent)
{
    m_token = token;
}

void ActivityIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 14 px fine indicator gets max(1.5, 2) = 2; a regular one of the same size gets max(2, 1.4)
    // = 2.
    const qreal stroke = m_fine ? qMax(1.5, width() / 7.0) : qMax(2.0, width() / 10.0);
    // Half the stroke plus half a pixel keeps the antialiased pen inside the widget.
    const qreal inset = stroke / 2 + 0.5;
    const QRectF area = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QColor track = ThemeColors::current(m_token);
    track.setAlphaF(0.25);
    painter.setPen(QPen(track, stroke));
    painter.drawEllipse(area);
    painter.setPen(QPen(ThemeColors::current(m_token), stroke, Qt::SolidLine, Qt::RoundCap));
    // Qt measures arcs in sixteenths of a degree, counter-clockwise, so negating m_angle makes the
    // 100° arc advance clockwise.
    painter.drawArc(area, -m_angle * 16, 100 * 16);
}

void ActivityIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_frames.start();
}

void ActivityIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_frames.stop();
}

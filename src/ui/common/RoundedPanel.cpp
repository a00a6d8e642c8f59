/*
 * Paints a borderless, antialiased rounded rectangle in a token colour looked up at paint time,
 * with its alpha scaled by the opacity. setFill repaints only when the fill changes.
 */
#include "ui/common/RoundedPanel.h"

#include <QPainter>

RoundedPanel::RoundedPanel(ColorToken token, qreal opacity, int radius, QWidget *parent)
    : QWidget(parent)
    , m_token(token)
    , m_opacity(opacity)
    , m_radius(radius)
{
}

void RoundedPanel::setFill(ColorToken token, qreal opacity)
{
    if (token == m_token && qFuzzyCompare(opacity, m_opacity))
        return;
    m_token = token;
    m_opacity = opacity;
    update();
}

void RoundedPanel::paintEvent(QPaintEvent *)
{
    QColor fill = ThemeColors::current(m_token);
    // The alpha is multiplied, not replaced: a token already at alpha 0.5 drawn at opacity 0.4
    // ends at 0.2.
    fill.setAlphaF(fill.alphaF() * m_opacity);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
}

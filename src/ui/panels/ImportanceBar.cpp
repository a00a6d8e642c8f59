/*
 * Paints a fixed 3-pixel bar. A track at 10 % alpha spans the full width, and a fill at 40 % alpha
 * runs from x 0 for as long as fillWidth gives.
 */
#include "ui/panels/ImportanceBar.h"

#include "ui/common/ThemeColors.h"

#include <QPainter>
#include <QPainterPath>

ImportanceBar::ImportanceBar(double importance, QWidget *parent)
    : QWidget(parent)
    , m_importance(importance)
{
    setObjectName(QStringLiteral("importanceBar"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

qreal ImportanceBar::fillWidth() const
{
    // At a width of 200 pixels, importance 0.25 gives 50, 1.5 gives 200 and -0.2 gives 0, which
    // leaves only the track.
    return width() * qBound(0.0, m_importance, 1.0);
}

QSize ImportanceBar::sizeHint() const
{
    return {40, kHeight};
}

void ImportanceBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // A radius of half the height, 1.5, rounds both ends fully.
    const qreal radius = kHeight / 2.0;
    QColor purple = ThemeColors::current(ColorToken::Purple);
    purple.setAlphaF(0.1f);
    painter.setBrush(purple);
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    const qreal fill = fillWidth();
    if (fill <= 0)
        return;
    purple.setAlphaF(0.4f);
    painter.setBrush(purple);
    painter.drawRoundedRect(QRectF(0, 0, fill, height()), radius, radius);
}

#include "ui/agents/CircularMaskOverlay.h"

#include <QPainter>

CircularMaskOverlay::CircularMaskOverlay(int cropSize, QWidget *parent)
    : QWidget(parent)
    , m_cropSize(cropSize)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void CircularMaskOverlay::paintEvent(QPaintEvent *)
{
    // Drawn into a layer of its own so that clearing the circle removes only the dimming.
    QImage layer(size() * devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(devicePixelRatioF());
    layer.fill(Qt::transparent);
    QPainter mask(&layer);
    mask.setRenderHint(QPainter::Antialiasing);
    // The mask's own fixed colour: the image is darkened the same way in both schemes.
    mask.fillRect(QRectF(0, 0, width(), height()), QColor(0, 0, 0, 128));
    mask.setCompositionMode(QPainter::CompositionMode_DestinationOut);
    mask.setPen(Qt::NoPen);
    mask.setBrush(Qt::white);
    mask.drawEllipse(
        QRectF((width() - m_cropSize) / 2.0, (height() - m_cropSize) / 2.0, m_cropSize, m_cropSize));
    mask.end();
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), layer);
}

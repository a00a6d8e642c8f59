/*
 * Takes the display size at once, asks the cache for the picture with itself as context, and
 * paints a faint placeholder inside the rounded clip until the picture is stored.
 */
#include "ui/chat/ChatImageView.h"

#include "ui/chat/ChatImageCache.h"
#include "ui/chat/ChatStyle.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

ChatImageView::ChatImageView(
    const QString &path, const QSize &displaySize, ChatImageCache &cache, QWidget *parent)
    : QWidget(parent)
    , m_displaySize(displaySize)
{
    setFixedSize(displaySize);
    setCursor(Qt::PointingHandCursor);
    // A cached picture arrives inside this constructor, before any caller can connect to
    // imageArrived; hasImage tells the caller afterwards.
    cache.request(path, displaySize, this, [this](const QImage &image) {
        m_image = image;
        update();
        Q_EMIT imageArrived();
    });
}

void ChatImageView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    painter.setClipPath(shape);
    if (m_image.isNull())
        painter.fillRect(rect(), ChatStyle::color(ColorToken::SecondaryText, 0.08));
    else
        painter.drawImage(rect(), m_image);
}

void ChatImageView::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a release over the widget counts, so dragging off before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
    QWidget::mouseReleaseEvent(event);
}

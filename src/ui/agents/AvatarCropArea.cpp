/*
 * Shows an image in a fixed square that the user drags to place it under a circular crop mask; the
 * scale is set separately. The drawn rectangle is centred on the square's middle, moved by the
 * committed offset plus any drag in progress. A release commits the drag into the offset and emits
 * the new offset.
 */
#include "ui/agents/AvatarCropArea.h"

#include "ui/agents/CircularAvatar.h"
#include "ui/agents/CircularMaskOverlay.h"
#include "ui/common/ThemeColors.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

AvatarCropArea::AvatarCropArea(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("avatarCropArea"));
    setFixedSize(kSide, kSide);
    m_mask = new CircularMaskOverlay(CircularAvatar::kCropSize, this);
    m_mask->setGeometry(rect());
    // Stays hidden until an image is set; setImage shows it only while the image is non-null.
    m_mask->hide();
}

void AvatarCropArea::setImage(const QImage &image)
{
    m_image = image;
    m_mask->setVisible(!m_image.isNull());
    update();
}

void AvatarCropArea::setScale(double scale)
{
    m_scale = scale;
    update();
}

QRectF AvatarCropArea::imageRect() const
{
    // For example, a base size of 200 by 100 at scale 1.5 is drawn at 300 by 150, centred in the
    // square when the offset and drag are zero.
    const QSizeF drawn = CircularAvatar::baseSize(m_image.size()) * m_scale;
    const QPointF centre = QPointF(kSide / 2.0, kSide / 2.0) + m_offset + m_drag;
    return {centre.x() - drawn.width() / 2, centre.y() - drawn.height() / 2, drawn.width(), drawn.height()};
}

void AvatarCropArea::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setClipRect(rect()); // a hard edge: larger images are cut off at the square
    if (m_image.isNull()) {
        QColor shade = ThemeColors::current(ColorToken::Text);
        shade.setAlphaF(0.1f);
        painter.fillRect(rect(), shade);
        painter.setPen(ThemeColors::current(ColorToken::SecondaryText));
        painter.drawText(rect(), Qt::AlignCenter, tr("画像を選択してください"));
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(imageRect(), m_image, QRectF(m_image.rect()));
}

void AvatarCropArea::mousePressEvent(QMouseEvent *event)
{
    m_pressAt = event->position();
    m_pressedOnImage
        = event->button() == Qt::LeftButton && !m_image.isNull() && imageRect().contains(m_pressAt);
    m_dragging = false;
}

void AvatarCropArea::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressedOnImage || !(event->buttons() & Qt::LeftButton))
        return;
    // The translation is measured from the press point each time, not summed move by move.
    const QPointF translation = event->position() - m_pressAt;
    // Once the threshold is passed it is not checked again, so moving back near the start still
    // follows the pointer.
    if (!m_dragging && std::hypot(translation.x(), translation.y()) < kMinimumDrag)
        return;
    m_dragging = true;
    m_drag = translation;
    update();
}

void AvatarCropArea::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressedOnImage)
        return;
    m_pressedOnImage = false;
    if (!m_dragging)
        return;
    m_dragging = false;
    m_offset += event->position() - m_pressAt;
    // Cleared after being folded into the offset, so imageRect does not count the move twice.
    m_drag = QPointF();
    update();
    Q_EMIT offsetChanged(m_offset);
}

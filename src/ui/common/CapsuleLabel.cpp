/*
 * Paints a fixed-size chip. sizeHint adds the text advance, the optional icon and its spacing, and
 * the padding on both sides of each axis. paintEvent fills the whole widget as a rounded
 * rectangle, then lays the icon and text inside the padding. The padding and icon setters call
 * updateGeometry because they change the size; the radius setter only repaints.
 */
#include "ui/common/CapsuleLabel.h"

#include <QPainter>

CapsuleLabel::CapsuleLabel(
    const QString &text, const QFont &font, const QColor &textColour, const QColor &fill, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_textColour(textColour)
    , m_fill(fill)
{
    setFont(font);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CapsuleLabel::setPadding(int horizontal, int vertical)
{
    m_horizontal = horizontal;
    m_vertical = vertical;
    updateGeometry();
}

void CapsuleLabel::setCornerRadius(int radius)
{
    m_radius = radius;
    update();
}

void CapsuleLabel::setIcon(const QIcon &icon, int side, int spacing)
{
    m_icon = icon;
    m_iconSide = side;
    m_iconSpacing = spacing;
    updateGeometry();
}

QSize CapsuleLabel::sizeHint() const
{
    const QFontMetrics metrics(font());
    int width = metrics.horizontalAdvance(m_text);
    int height = metrics.height();
    // The height is the taller of the text line and the icon. For example, text 40 wide and 15
    // high with a 12-pixel icon, spacing 4 and the default 8/3 padding gives 40+12+4+16 = 72 by
    // 15+6 = 21.
    if (!m_icon.isNull()) {
        width += m_iconSide + m_iconSpacing;
        height = qMax(height, m_iconSide);
    }
    return {width + 2 * m_horizontal, height + 2 * m_vertical};
}

void CapsuleLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shape = QRectF(rect());
    // kCapsule (-1) takes half the height, so the ends become semicircles.
    const qreal radius = m_radius == kCapsule ? shape.height() / 2 : qreal(m_radius);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_fill);
    painter.drawRoundedRect(shape, radius, radius);

    QRect content = rect().adjusted(m_horizontal, m_vertical, -m_horizontal, -m_vertical);
    if (!m_icon.isNull()) {
        const QRect iconRect(
            content.left(), content.top() + (content.height() - m_iconSide) / 2, m_iconSide, m_iconSide);
        m_icon.paint(&painter, iconRect);
        // QRect::right() is left + width - 1, hence the +1 before the spacing.
        content.setLeft(iconRect.right() + 1 + m_iconSpacing);
    }
    painter.setPen(m_textColour);
    painter.setFont(font());
    painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
}

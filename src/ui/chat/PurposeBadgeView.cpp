/*
 * Shows a session purpose as a small fixed-size capsule: an icon label and a plain-text name label
 * in a padded row, over a rounded fill that the widget paints itself. refresh recolours both
 * labels with the secondary text colour and schedules a repaint. It runs at construction, when
 * setPurpose gets a different purpose, and on every palette change, so the colours follow the
 * current scheme.
 */
#include "ui/chat/PurposeBadgeView.h"

#include "ui/chat/ChatStyle.h"
#include "ui/common/Icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kIconSize = 12; // a 10 px symbol with its usual padding

} // namespace

PurposeBadgeView::PurposeBadgeView(SessionPurpose purpose, QWidget *parent)
    : QWidget(parent)
    , m_purpose(purpose)
{
    setObjectName(QStringLiteral("purposeBadge"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(4);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(kIconSize, kIconSize);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(ChatStyle::font(11, QFont::Medium));
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refresh();
}

void PurposeBadgeView::setPurpose(SessionPurpose purpose)
{
    // The same purpose again changes nothing and costs no repaint.
    if (purpose == m_purpose)
        return;
    m_purpose = purpose;
    refresh();
}

void PurposeBadgeView::refresh()
{
    const QColor secondary = ChatStyle::color(ColorToken::SecondaryText);
    m_icon->setPixmap(Icons::icon(m_purpose.icon(), secondary).pixmap(QSize(kIconSize, kIconSize)));
    m_text->setText(m_purpose.displayName());
    ChatStyle::setTextColor(m_text, secondary);
    update();
}

void PurposeBadgeView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased edge inside the widget, and a radius of half the
    // height makes the ends fully round: a 20 px tall badge gets a 19 px area and 9.5 px corners.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = area.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(ChatStyle::color(ColorToken::SecondaryText, 0.08));
    painter.drawRoundedRect(area, radius, radius);
}

void PurposeBadgeView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A theme switch: the symbol and the text take the new scheme's secondary colour.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

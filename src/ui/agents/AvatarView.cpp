#include "ui/agents/AvatarView.h"

#include <QPainter>

AvatarView::AvatarView(AgentAvatar avatar, int size, QWidget *parent)
    : QWidget(parent)
    , m_avatar(std::move(avatar))
{
    setFixedSize(size, size);
}

void AvatarView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The avatar's own colour is part of its data, not of the theme.
    painter.setBrush(QColor::fromString(m_avatar.backgroundColorHex()));
    painter.drawEllipse(QRectF(rect()));
}

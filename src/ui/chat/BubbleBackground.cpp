/*
 * Paints one of three bubble surfaces, chosen by kind, over the whole widget rect on each repaint.
 * It draws only a fill, plus an outline for a mention, and holds no content of its own.
 */
#include "ui/chat/BubbleBackground.h"

#include "ui/chat/ChatStyle.h"
#include "ui/common/BubbleShape.h"

#include <QPainter>
#include <QPainterPath>

BubbleBackground::BubbleBackground(Kind kind, QWidget *parent)
    : QWidget(parent)
    , m_kind(kind)
{
}

void BubbleBackground::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (m_kind) {
    case Kind::User: {
        QPainterPath shape;
        // The user's bubble is a plain rounded rectangle with a 12 px radius, not the tailed
        // shape.
        shape.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(shape, ChatStyle::color(ColorToken::Blue, 0.15));
        break;
    }
    case Kind::Other:
        painter.fillPath(BubbleShape::path(QSizeF(size())), ChatStyle::color(ColorToken::SecondaryText, 0.1));
        break;
    case Kind::OtherMentioningUser: {
        // Inset by half the outline so the 1.5 px line stays inside the widget.
        QPainterPath shape = BubbleShape::path(QSizeF(width() - 1.5, height() - 1.5));
        // For a 200×60 widget, the path is built at 198.5×58.5 and shifted by 0.75. The stroke's
        // outer edges then land exactly on 0 and 200.
        shape.translate(0.75, 0.75);
        painter.fillPath(shape, ChatStyle::color(ColorToken::Accent, 0.08));
        painter.setPen(QPen(ChatStyle::color(ColorToken::Accent, 0.4), 1.5));
        painter.drawPath(shape);
        break;
    }
    }
}

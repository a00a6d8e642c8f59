/*
 * Shows a quote as one MarkdownTextView, with paintEvent drawing the bar into the margin the
 * layout leaves on the left.
 */
#include "ui/chat/BlockquoteView.h"

#include "ui/chat/ChatStyle.h"
#include "ui/chat/MarkdownTextView.h"

#include <QHBoxLayout>
#include <QPainter>

namespace {
constexpr int kBarWidth = 3;
} // namespace

BlockquoteView::BlockquoteView(const InlineText &text, ChatOpener *opener, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    // The 3 px bar plus an 8 px gap on the left; the 2 px top and bottom insets match the bar's.
    layout->setContentsMargins(kBarWidth + 8, 2, 0, 2);
    m_text = new MarkdownTextView(
        text, ChatStyle::font(13), ChatStyle::color(ColorToken::SecondaryText), opener, this);
    layout->addWidget(m_text);
}

void BlockquoteView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ChatStyle::color(ColorToken::SecondaryText, 0.4));
    painter.drawRoundedRect(QRectF(0, 2, kBarWidth, height() - 4), 1.5, 1.5);
}

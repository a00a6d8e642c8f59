/*
 * Builds a heading as one MarkdownTextView in a spacing-free vertical layout, using the level's
 * font and the Text colour.
 */
#include "ui/chat/HeadingView.h"

#include "ui/chat/ChatStyle.h"
#include "ui/chat/MarkdownTextView.h"

#include <QVBoxLayout>

HeadingView::HeadingView(const InlineText &text, int level, ChatOpener *opener, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, level <= 2 ? 4 : 2, 0, 0);
    layout->setSpacing(0);
    m_text = new MarkdownTextView(text, headingFont(level), ChatStyle::color(ColorToken::Text), opener, this);
    layout->addWidget(m_text);
}

// Levels 1 to 3 get their own size and weight; every other level, 0 and negatives included, gets
// 14 DemiBold.
QFont HeadingView::headingFont(int level)
{
    switch (level) {
    case 1:
        return ChatStyle::font(20, QFont::Bold);
    case 2:
        return ChatStyle::font(17, QFont::Bold);
    case 3:
        return ChatStyle::font(15, QFont::DemiBold);
    default:
        return ChatStyle::font(14, QFont::DemiBold);
    }
}

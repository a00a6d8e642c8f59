/*
 * Builds a grid of flat buttons, one per ReactionEmoji in allCases() order, and re-emits a
 * button's press as selected, carrying that emoji's text.
 */
#include "ui/chat/EmojiPickerView.h"

#include "model/ReactionEmoji.h"
#include "ui/chat/ChatStyle.h"

#include <QGridLayout>
#include <QToolButton>

EmojiPickerView::EmojiPickerView(int columns, int columnWidth, int spacing, QWidget *parent)
    : QWidget(parent)
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(8, 8, 8, 8);
    grid->setHorizontalSpacing(spacing);
    grid->setVerticalSpacing(4);
    int index = 0;
    for (const ReactionEmoji &emoji : ReactionEmoji::allCases()) {
        const QString text = emoji.rawValue();
        auto *button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setText(text);
        button->setFont(ChatStyle::font(18));
        button->setFixedSize(28, 28);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        connect(button, &QToolButton::clicked, this, [this, text] { Q_EMIT selected(text); });
        // Buttons fill the grid row by row: with 4 columns, index 7 lands at row 1, column 3.
        grid->addWidget(button, index / columns, index % columns, Qt::AlignCenter);
        m_buttons << button;
        ++index;
    }
    // Each column gets at least columnWidth, even one left empty in a short last row.
    for (int column = 0; column < columns; ++column)
        grid->setColumnMinimumWidth(column, columnWidth);
}

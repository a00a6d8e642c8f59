/*
 * Builds a centred row holding a 12-pixel activity indicator and a secondary-coloured
 * "Thinking..." label at 11 px. Equal stretches on both sides keep the pair in the middle at any
 * width.
 */
#include "ui/chat/ChatLoadingRow.h"

#include "ui/chat/ChatStyle.h"
#include "ui/common/ActivityIndicator.h"

#include <QHBoxLayout>
#include <QLabel>

ChatLoadingRow::ChatLoadingRow(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("chatLoadingRow"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(6);
    // This stretch and the one after the label share the spare width equally, which is what
    // centres the pair.
    row->addStretch(1);
    row->addWidget(new ActivityIndicator(12, this), 0, Qt::AlignVCenter);
    auto *text = new QLabel(tr("Thinking..."), this);
    text->setFont(ChatStyle::font(11));
    ChatStyle::setTextColor(text, ChatStyle::color(ColorToken::SecondaryText));
    row->addWidget(text, 0, Qt::AlignVCenter);
    row->addStretch(1);
}

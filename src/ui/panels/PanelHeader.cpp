/*
 * make creates a row layout with no parent and two labels parented to `parent`; the caller must
 * add the row to its own layout. Plain text format keeps any markup in the title literal.
 */
#include "ui/panels/PanelHeader.h"

#include "ui/chat/ChatStyle.h"

#include <QHBoxLayout>
#include <QLabel>

PanelHeader PanelHeader::make(const QString &title, QWidget *parent)
{
    PanelHeader header;
    header.row = new QHBoxLayout;
    header.row->setContentsMargins(12, 8, 12, 8);
    header.row->setSpacing(6);
    header.symbol = new QLabel(parent);
    header.row->addWidget(header.symbol);
    header.title = new QLabel(title, parent);
    header.title->setObjectName(QStringLiteral("title"));
    header.title->setTextFormat(Qt::PlainText);
    header.title->setFont(ChatStyle::font(13, QFont::Bold));
    header.row->addWidget(header.title);
    header.row->addStretch(1);
    return header;
}

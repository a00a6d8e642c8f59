#pragma once

#include "ui/chat/InlineText.h"

#include <QHash>
#include <QLabel>

class ChatOpener;

// Selectable rich text of one paragraph, heading or quote. Live links (the only ones that
// carry a Link range) open through the chat's opener; nothing else acts.
class MarkdownTextView : public QLabel
{
    Q_OBJECT

public:
    MarkdownTextView(InlineText text, const QFont &font, const QColor &color, ChatOpener *opener,
        QWidget *parent = nullptr);

    const InlineText &inlineText() const { return m_text; }

    // What a click on the link range at `rangeIndex` does; false when it is no live link.
    bool activateLink(qsizetype rangeIndex);

    // The text's natural width (its longest line unwrapped), so that a short message keeps a
    // narrow bubble and a long one wraps at the width the layout allows.
    QSize sizeHint() const override;
    // Laying the text out is the costly part of a row: each width is measured once. Every width
    // from the natural one up gives the unwrapped height.
    int heightForWidth(int width) const override;
    // Narrow enough to wrap in any bubble, without the label's trial layouts at other widths.
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;

private:
    InlineText m_text;
    ChatOpener *m_opener = nullptr;
    int m_naturalWidth = 0;
    mutable QHash<int, int> m_heights;
};

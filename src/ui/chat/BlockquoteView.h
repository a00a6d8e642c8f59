#pragma once

#include <QWidget>

class ChatOpener;
class MarkdownTextView;
struct InlineText;

// A "> " quote: a rounded 3 px bar beside the text in the secondary colour; mentions keep the
// accent.
class BlockquoteView : public QWidget
{
    Q_OBJECT

public:
    BlockquoteView(const InlineText &text, ChatOpener *opener, QWidget *parent = nullptr);

    MarkdownTextView *textView() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MarkdownTextView *m_text = nullptr;
};

#pragma once

#include <QFont>
#include <QWidget>

class MarkdownTextView;
struct InlineText;
class ChatOpener;

// A "#" heading: 4 px above levels 1 and 2, 2 px above the others.
class HeadingView : public QWidget
{
    Q_OBJECT

public:
    HeadingView(const InlineText &text, int level, ChatOpener *opener, QWidget *parent = nullptr);

    static QFont headingFont(int level);
    MarkdownTextView *textView() const { return m_text; }

private:
    MarkdownTextView *m_text = nullptr;
};

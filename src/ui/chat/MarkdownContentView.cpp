/*
 * Builds a message's view stack: parses the content into blocks and adds one child view per block
 * to a vertical layout, in order, recording each in m_blocks. Paragraph, heading and quote text
 * passes through renderInlineMarkdown with the agent names and workspace path first. The
 * environment's opener goes to the text-like views and its scheduler goes to code blocks.
 */
#include "ui/chat/MarkdownContentView.h"

#include "ui/chat/BlockquoteView.h"
#include "ui/chat/ChatStyle.h"
#include "ui/chat/CodeBlockView.h"
#include "ui/chat/HeadingView.h"
#include "ui/chat/InlineMarkdown.h"
#include "ui/chat/MarkdownBlockParser.h"
#include "ui/chat/MarkdownTextView.h"
#include "ui/chat/TableBlockView.h"
#include "ui/chat/TimerDelayScheduler.h"

#include <QPainter>
#include <QVBoxLayout>

namespace {

// A 1 px divider in the separator colour with 4 px of space above and below.
class RuleView : public QWidget
{
public:
    explicit RuleView(QWidget *parent)
        : QWidget(parent)
    {
        // The fixed height of 9 is the 4 px gap, the 1 px line and another 4 px gap.
        setFixedHeight(9);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(0, 4, width(), 1), ChatStyle::color(ColorToken::Separator));
    }
};

} // namespace

MarkdownContentView::MarkdownContentView(const QString &content, const QStringList &agentNames,
    const ChatEnvironment &environment, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    // When the environment carries no scheduler, the shared timer scheduler is used instead.
    DelayScheduler &scheduler = environment.scheduler
        ? *environment.scheduler
        : static_cast<DelayScheduler &>(TimerDelayScheduler::shared());
    // The lambda captures by reference and is only called within this constructor.
    const auto inline_ = [&](const QString &text) {
        return renderInlineMarkdown(text, agentNames, environment.workspacePath);
    };

    for (const ContentBlock &block : parseBlocks(content)) {
        QWidget *view = nullptr;
        switch (block.kind) {
        case ContentBlock::Kind::Text:
            view = new MarkdownTextView(inline_(block.text), ChatStyle::font(13),
                ChatStyle::color(ColorToken::Text), environment.opener, this);
            break;
        case ContentBlock::Kind::Code:
            view = new CodeBlockView(block.text, block.language, scheduler, this);
            break;
        case ContentBlock::Kind::Heading:
            view = new HeadingView(inline_(block.text), block.level, environment.opener, this);
            break;
        case ContentBlock::Kind::Table:
            view = new TableBlockView(block.headers, block.rows, this);
            break;
        case ContentBlock::Kind::Blockquote:
            view = new BlockquoteView(inline_(block.text), environment.opener, this);
            break;
        case ContentBlock::Kind::HorizontalRule:
            view = new RuleView(this);
            break;
        }
        // The views are added in parse order, and m_blocks mirrors the layout's order.
        layout->addWidget(view);
        m_blocks << view;
    }
}

/*
 * A word-wrapped, selectable rich-text QLabel for one InlineText. The constructor renders the HTML
 * through InlineTextHtml and measures the natural unwrapped width once in a scratch QTextDocument.
 * sizeHint, heightForWidth and minimumSizeHint all work from that width. Heights are cached per
 * width until a font, style or contents-rect change clears the cache. A link click delivers its
 * range index through the href, and activateLink passes the target to the opener.
 */
#include "ui/chat/MarkdownTextView.h"

#include "ui/chat/ChatOpener.h"
#include "ui/chat/ChatStyle.h"
#include "ui/chat/InlineTextHtml.h"

#include <QEvent>
#include <QFontMetrics>
#include <QTextDocument>
#include <QtMath>

#include <algorithm>

MarkdownTextView::MarkdownTextView(
    InlineText text, const QFont &font, const QColor &color, ChatOpener *opener, QWidget *parent)
    : QLabel(parent)
    , m_text(std::move(text))
    , m_opener(opener)
{
    setFont(font);
    ChatStyle::setTextColor(this, color);
    setTextFormat(Qt::RichText);
    setWordWrap(true);
    setOpenExternalLinks(false);
    setTextInteractionFlags(
        Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard | Qt::LinksAccessibleByMouse);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    // The colours follow the order of the Colors fields: mentions, links, then the code background
    // as the text colour at 8% opacity.
    const InlineTextHtml::Colors colors {
        ChatStyle::color(ColorToken::Accent),
        ChatStyle::color(ColorToken::Link),
        ChatStyle::color(ColorToken::Text, 0.08),
    };
    setText(InlineTextHtml::toHtml(m_text, colors));
    // A scratch document with no margin and the label's font gives the unwrapped width. One pixel
    // is added on top of the rounded-up ideal width.
    QTextDocument document;
    document.setDocumentMargin(0);
    document.setDefaultFont(font);
    document.setHtml(QLabel::text());
    m_naturalWidth = qCeil(document.idealWidth()) + 1;
    connect(this, &QLabel::linkActivated, this, [this](const QString &href) {
        bool ok = false;
        // An href that is not a number is ignored.
        const qsizetype index = href.toLongLong(&ok);
        if (ok)
            activateLink(index);
    });
}

QSize MarkdownTextView::sizeHint() const
{
    const QMargins margins = contentsMargins();
    const int width = m_naturalWidth + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

int MarkdownTextView::heightForWidth(int width) const
{
    const QMargins margins = contentsMargins();
    // Widths above the natural one are clamped to it, so they share one cache entry. With a
    // natural width of 300, widths 400 and 900 are both measured at 300.
    const int key = std::min(width, m_naturalWidth + margins.left() + margins.right());
    const auto found = m_heights.constFind(key);
    if (found != m_heights.constEnd())
        return *found;
    const int height = QLabel::heightForWidth(key);
    m_heights.insert(key, height);
    return height;
}

QSize MarkdownTextView::minimumSizeHint() const
{
    const QMargins margins = contentsMargins();
    const QFontMetrics metrics(font());
    // The minimum width is the natural width or eight average characters, whichever is smaller.
    // The minimum height is one line.
    const int width = std::min(m_naturalWidth, 8 * metrics.averageCharWidth());
    return {width + margins.left() + margins.right(), metrics.height() + margins.top() + margins.bottom()};
}

void MarkdownTextView::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::ContentsRectChange:
        // Each of these changes can alter the layout, so all cached heights are dropped.
        m_heights.clear();
        break;
    default:
        break;
    }
}

bool MarkdownTextView::activateLink(qsizetype rangeIndex)
{
    // An index out of range, a range that is not a link, or a missing opener all give false
    // without opening anything.
    if (rangeIndex < 0 || rangeIndex >= m_text.ranges.size())
        return false;
    const InlineRange &range = m_text.ranges[rangeIndex];
    if (range.style != InlineRange::Style::Link || !m_opener)
        return false;
    return m_opener->openLink(range.target);
}

/*
 * A read-only QPlainTextEdit that gives itself a fixed height: as tall as its text, up to
 * m_maxHeight. It styles itself with a stylesheet, either boxed (tinted background and border, red
 * for errors) or bare. The height is refit on construction, on resize (rewrapping changes block
 * heights) and when the limit changes. The style is redone on theme scheme changes.
 */
#include "ui/panels/OutputTextView.h"
#include "ui/common/ThemeColors.h"

#include "ui/chat/ChatStyle.h"
#include "ui/common/ViewParts.h"

#include <QEvent>
#include <QScrollBar>
#include <QTextBlock>

#include <cmath>

OutputTextView::OutputTextView(
    const QString &text, bool isError, int fontPixels, int padding, int radius, QWidget *parent)
    : QPlainTextEdit(parent)
    , m_isError(isError)
    , m_radius(radius)
{
    setObjectName(isError ? QStringLiteral("stderrText") : QStringLiteral("stdoutText"));
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFont(ChatStyle::monospace(fontPixels));
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Wraps at word boundaries, and inside a word only when a word does not fit, so horizontal
    // scrolling is never needed.
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    document()->setDocumentMargin(padding);
    setPlainText(text);
    restyle();
    fitHeight();
}

void OutputTextView::setMaximumContentHeight(int height)
{
    // Skips the refit when the limit is unchanged.
    if (m_maxHeight == height)
        return;
    m_maxHeight = height;
    fitHeight();
}

void OutputTextView::setBoxed(bool boxed)
{
    m_boxed = boxed;
    restyle();
}

void OutputTextView::restyle()
{
    // Unboxed text is transparent with no border and uses the normal text colour, even for errors.
    if (!m_boxed) {
        setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; border: none; color: %1; }")
                          .arg(ViewParts::styleColor(ChatStyle::color(ColorToken::Text))));
        return;
    }
    // The background uses the tint at 5 % alpha; the border uses 20 % for errors and 10 %
    // otherwise.
    const ColorToken tint = m_isError ? ColorToken::Red : ColorToken::SecondaryText;
    const QColor text
        = m_isError ? ChatStyle::color(ColorToken::Red, 0.9) : ChatStyle::color(ColorToken::Text);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background-color: %1; border: 1px solid %2; "
                                 "border-radius: %3px; color: %4; }")
                      .arg(ViewParts::styleColor(ChatStyle::color(tint), 0.05),
                          ViewParts::styleColor(ChatStyle::color(tint), m_isError ? 0.2 : 0.1))
                      .arg(m_radius)
                      .arg(ViewParts::styleColor(text)));
}

void OutputTextView::fitHeight()
{
    // Only as much of the text is laid out as the limit needs.
    qreal total = 2 * document()->documentMargin() + 2 * frameWidth() + 2;
    // Summing stops once the total reaches the limit. With a limit of 120, a start of 18 and
    // 16-pixel blocks, the loop stops after 7 blocks at 130, and the height is 120.
    for (QTextBlock block = document()->firstBlock(); block.isValid() && total < m_maxHeight;
         block = block.next())
        total += blockBoundingRect(block).height();
    // Rounding up keeps a fractional height from clipping the last line.
    setFixedHeight(qMin(m_maxHeight, int(std::ceil(total))));
}

void OutputTextView::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    // A width change rewraps the text, so the height is refit.
    fitHeight();
}

void OutputTextView::changeEvent(QEvent *event)
{
    QPlainTextEdit::changeEvent(event);
    if (ThemeColors::isSchemeChange(this, event))
        restyle();
}

/*
 * Lays out and hit-tests one piece of styled inline text with QTextLayout. The constructor turns
 * InlineText ranges into format ranges and records, for each source line, where a list marker
 * ends. layout(width) breaks the text into lines at that width, indenting the wrapped lines of
 * list items to hang under their text, and caches the result by width. After layout, the draw,
 * positionAt, characterAt, linkAt and pointOf methods all read the same laid-out lines, so layout
 * must run before them. Positions are indexes into the original text, which keeps its length when
 * newlines become line separators.
 */
#include "ui/chat/ChatTextLayout.h"

#include <QFontDatabase>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QtMath>

#include <algorithm>

namespace {

// Stands in for an unlimited width for text that does not wrap, so each source line stays one
// laid-out line.
constexpr qreal kUnbounded = 1e6;

// Sets only the properties its style changes, so other properties come from the layout's base font
// and from overlapping ranges.
QTextCharFormat formatOf(const InlineRange &range, const ChatTextLayout::Colors &colors, const QFont &base)
{
    QTextCharFormat format;
    switch (range.style) {
    case InlineRange::Style::Emphasis:
        format.setFontItalic(true);
        break;
    case InlineRange::Style::Strong:
        format.setFontWeight(QFont::Bold);
        break;
    case InlineRange::Style::Strikethrough:
        format.setFontStrikeOut(true);
        break;
    case InlineRange::Style::Code: {
        const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // Some fonts report no family list, so the single family name stands in.
        format.setFontFamilies(fixed.families().isEmpty() ? QStringList {fixed.family()} : fixed.families());
        format.setFontFixedPitch(true);
        format.setBackground(colors.codeBackground);
        break;
    }
    case InlineRange::Style::Link:
        format.setForeground(colors.link);
        format.setFontUnderline(true);
        break;
    case InlineRange::Style::Mention:
        // The mention font replaces every other font of its characters.
        format.setFontFamilies(base.families().isEmpty() ? QStringList {base.family()} : base.families());
        format.setFontFixedPitch(false);
        // The mention's pixel size is fixed at 13 whatever the base font size.
        format.setProperty(QTextFormat::FontPixelSize, 13);
        format.setFontWeight(QFont::DemiBold);
        format.setFontItalic(false);
        format.setForeground(colors.accent);
        break;
    }
    return format;
}

} // namespace

ChatTextLayout::ChatTextLayout(InlineText text, const QFont &font, const QColor &color, const Colors &colors, bool wraps)
    : m_text(std::move(text))
    , m_font(font)
    , m_color(color)
    , m_wraps(wraps)
{
    QString shown = m_text.text;
    // A line separator breaks the line within a single paragraph and has the same length as '\n',
    // so range offsets still index the original text.
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    m_layout = std::make_unique<QTextLayout>(shown, m_font);
    QTextOption option;
    option.setWrapMode(m_wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    m_layout->setTextOption(option);
    m_layout->setCacheEnabled(true);

    // Mentions come last so that their font wins over the styles they lie in.
    QList<QTextLayout::FormatRange> formats;
    QList<QTextLayout::FormatRange> mentions;
    const qsizetype length = m_text.text.size();
    for (const InlineRange &range : std::as_const(m_text.ranges)) {
        // Out-of-range offsets are clamped to the text, and ranges that end up empty or inverted
        // are dropped.
        const qsizetype start = std::clamp<qsizetype>(range.start, 0, length);
        const qsizetype end = std::clamp<qsizetype>(range.end(), 0, length);
        if (end <= start)
            continue;
        QTextLayout::FormatRange format {int(start), int(end - start), formatOf(range, colors, m_font)};
        (range.style == InlineRange::Style::Mention ? mentions : formats).append(format);
    }
    // Later format ranges win where they overlap, which is why the mentions are appended last.
    formats.append(mentions);
    m_layout->setFormats(formats);

    if (m_wraps) {
        qsizetype start = 0;
        bool anyItem = false;
        // Each entry is a line's start offset and its marker length; the +1 skips the '\n'. For
        // example, "- a\nb" records {0, 2} and {4, 0}.
        for (const QStringView line : QStringView(m_text.text).split(u'\n')) {
            const qsizetype marker = listMarkerLength(line);
            anyItem = anyItem || marker > 0;
            m_lineMarkers.append({start, marker});
            start += line.size() + 1;
        }
        // A text without list items is laid out as before, without the bookkeeping.
        if (!anyItem)
            m_lineMarkers.clear();
    }
}

// Returns the offset where an item's text begins (leading blanks, marker and the blanks after it),
// or 0 when the line is not a list item. For example, "  - item" gives 4, and "1.x" gives 0
// because an ASCII marker needs a blank after it, while "・x" gives 1. A marker with nothing after
// it is not an item.
qsizetype ChatTextLayout::listMarkerLength(QStringView line)
{
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == QChar(0x3000); };
    qsizetype i = 0;
    while (i < line.size() && blank(line[i]))
        ++i;
    if (i >= line.size())
        return 0;
    qsizetype end = i;
    bool needsBlank = true;
    if (line[i] == u'-' || line[i] == u'*' || line[i] == u'+') {
        end = i + 1;
    } else if (line[i] == QChar(0x2022) || line[i] == QChar(0x30FB)) { // "•", "・"
        end = i + 1;
        needsBlank = false;
    } else {
        qsizetype digits = i;
        // At most 9 ASCII digits are taken; other Unicode digits do not count.
        while (
            digits < line.size() && digits - i < 9 && line[digits].isDigit() && line[digits].unicode() < 0x80)
            ++digits;
        if (digits == i || digits >= line.size() || (line[digits] != u'.' && line[digits] != u')'))
            return 0;
        end = digits + 1;
    }
    qsizetype text = end;
    while (text < line.size() && blank(line[text]))
        ++text;
    if (text >= line.size() || (needsBlank && text == end))
        return 0;
    return text;
}

QSizeF ChatTextLayout::layout(qreal width)
{
    // A wrapping width is at least 1 pixel, so a zero or negative width still produces lines.
    const qreal lineWidth = m_wraps ? std::max<qreal>(1, width) : kUnbounded;
    // A repeat call with the same width reuses the last size without laying out again.
    if (lineWidth == m_width)
        return m_size;
    m_width = lineWidth;
    qreal y = 0;
    qreal widest = 0;
    // The line of the text the laid-out lines belong to, and how far its wrapped lines hang.
    qsizetype source = -1;
    qreal hanging = 0;
    m_layout->beginLayout();
    for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine()) {
        const qsizetype start = line.textStart();
        // Moves forward to the last source line that starts at or before this laid-out line; lines
        // come in text order, so source never goes backwards.
        while (source + 1 < m_lineMarkers.size() && m_lineMarkers[source + 1].first <= start)
            ++source;
        const bool first = source >= 0 && m_lineMarkers[source].first == start;
        const bool item = source >= 0 && m_lineMarkers[source].second > 0;
        // Only continuation lines of a list item are indented; a first line and any non-item line
        // start at x 0.
        const qreal indent = item && !first ? hanging : 0;
        line.setLineWidth(std::max<qreal>(1, lineWidth - indent));
        line.setPosition(QPointF(indent, y));
        if (item && first) // never more than half the width, so a long marker leaves room for text
            hanging = std::min(line.cursorToX(int(start + m_lineMarkers[source].second)), lineWidth / 2);
        y += line.height();
        // The indent is counted in the width, so hanging lines are measured where they are drawn.
        widest = std::max(widest, indent + line.naturalTextWidth());
    }
    m_layout->endLayout();
    // Rounding up to whole pixels keeps the last glyphs from being clipped.
    m_size = QSizeF(qCeil(widest), qCeil(y));
    return m_size;
}

void ChatTextLayout::draw(QPainter &painter, const QPointF &origin) const
{
    painter.setPen(m_color);
    m_layout->draw(&painter, origin);
}

void ChatTextLayout::draw(QPainter &painter, const QPointF &origin, const Span &selection,
    const QColor &selectionBackground, const QColor &selectionText, const QRectF &clip) const
{
    painter.setPen(m_color);
    // With no selection, nothing is laid over the text.
    if (selection.isEmpty()) {
        m_layout->draw(&painter, origin, {}, clip);
        return;
    }
    // The selection is drawn as one extra format range, with its own background and text colour,
    // over the stored formats.
    QTextLayout::FormatRange selected;
    selected.start = int(selection.start);
    selected.length = int(selection.end - selection.start);
    selected.format.setBackground(selectionBackground);
    selected.format.setForeground(selectionText);
    m_layout->draw(&painter, origin, {selected}, clip);
}

qsizetype ChatTextLayout::positionAt(const QPointF &point) const
{
    const int count = m_layout->lineCount();
    if (count == 0)
        return 0;
    int index = 0;
    // Stops at the first line whose bottom lies below the point, or at the last line.
    while (index + 1 < count && point.y() >= m_layout->lineAt(index).rect().bottom())
        ++index;
    // A point above the text maps to the start.
    if (point.y() < 0)
        return 0;
    const QTextLine line = m_layout->lineAt(index);
    // A point below the last line maps to the end of the text, which lets a drag past the bottom
    // select through to the end.
    if (point.y() >= line.rect().bottom() && index + 1 == count)
        return m_text.text.size();
    // Within the line, the x position picks the nearest cursor position, clamped to the text.
    return std::clamp<qsizetype>(line.xToCursor(point.x()), 0, m_text.text.size());
}

qsizetype ChatTextLayout::characterAt(const QPointF &point) const
{
    // Unlike positionAt, only a point over an actual glyph counts: blank space beside a line's
    // natural text gives -1.
    for (int i = 0; i < m_layout->lineCount(); ++i) {
        const QTextLine line = m_layout->lineAt(i);
        const QRectF rect = line.naturalTextRect();
        if (point.y() < line.y() || point.y() >= line.y() + line.height())
            continue;
        if (point.x() < rect.left() || point.x() >= rect.right())
            return -1;
        const qsizetype position = line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
        // The position after the last character does not name a character, so it also gives -1.
        return position < m_text.text.size() ? position : -1;
    }
    return -1;
}

qsizetype ChatTextLayout::linkAt(const QPointF &point) const
{
    const qsizetype position = characterAt(point);
    if (position < 0)
        return -1;
    // The result is an index into m_text.ranges; the first link covering the character wins.
    for (qsizetype i = 0; i < m_text.ranges.size(); ++i) {
        const InlineRange &range = m_text.ranges[i];
        if (range.style == InlineRange::Style::Link && range.start <= position && position < range.end())
            return i;
    }
    return -1;
}

ChatTextLayout::Span ChatTextLayout::wordAt(qsizetype position) const
{
    const QString &text = m_text.text;
    if (text.isEmpty())
        return {};
    // The position is clamped to the last character, so a position at the end selects the final
    // word.
    position = std::clamp<qsizetype>(position, 0, text.size() - 1);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
    finder.setPosition(position);
    // The word runs from the boundary at or before the position to the next boundary. Negative
    // results from the finder fall back to the start or the end of the text.
    qsizetype start = finder.isAtBoundary() ? position : finder.toPreviousBoundary();
    finder.setPosition(position);
    qsizetype end = finder.toNextBoundary();
    if (start < 0)
        start = 0;
    if (end < 0)
        end = text.size();
    return {start, end};
}

QPointF ChatTextLayout::pointOf(qsizetype position) const
{
    const QTextLine line = m_layout->lineForTextPosition(int(std::clamp<qsizetype>(position, 0, m_text.text.size())));
    if (!line.isValid())
        return {};
    // The point is vertically centred on the line, at the cursor's x.
    return {line.cursorToX(int(position)), line.y() + line.height() / 2};
}

QString ChatTextLayout::textOf(const Span &span) const
{
    const qsizetype start = std::clamp<qsizetype>(span.start, 0, m_text.text.size());
    // end is clamped to no less than start, so an inverted span yields an empty string.
    const qsizetype end = std::clamp<qsizetype>(span.end, start, m_text.text.size());
    return m_text.text.mid(start, end - start);
}

#pragma once

#include "ui/chat/InlineText.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QSizeF>
#include <QStringView>
#include <QTextLayout>

#include <memory>
#include <utility>

class QPainter;

// One run of chat text laid out once per width and drawn straight from that layout: the
// styles of its inline ranges (emphasis, strong, strikethrough, code, live links, mentions)
// become character formats, line breaks in the text stay line breaks. Wrapping texts break at
// the width they are given; the others (code) keep each line whole. A line that starts as a
// list item ("- ", "* ", "+ ", "・", "1. ", "2) ", indented or not) keeps its marker as typed and
// hangs: its wrapped lines start under the item's text, not under the marker. Hit tests map
// points to text positions and live links, so the view that shows it can select and click it.
class ChatTextLayout
{
public:
    struct Colors
    {
        QColor accent; // mentions
        QColor link;
        QColor codeBackground;
    };

    // A span of the text, in UTF-16 positions; empty when start == end.
    struct Span
    {
        qsizetype start = 0;
        qsizetype end = 0;
        bool isEmpty() const { return start >= end; }
        bool operator==(const Span &) const = default;
    };

    ChatTextLayout(InlineText text, const QFont &font, const QColor &color, const Colors &colors, bool wraps = true);
    ChatTextLayout(const ChatTextLayout &) = delete;
    ChatTextLayout &operator=(const ChatTextLayout &) = delete;

    const InlineText &inlineText() const { return m_text; }
    const QString &text() const { return m_text.text; }
    const QFont &font() const { return m_font; }
    const QColor &color() const { return m_color; }
    bool wraps() const { return m_wraps; }

    // Lays the text out for `width` (ignored by texts that do not wrap); the same width again
    // costs nothing. The size is that of the widest line and all lines together.
    QSizeF layout(qreal width);
    QSizeF size() const { return m_size; }

    // Draws the laid-out text with its top left corner at `origin`, `selection` highlighted; with
    // a valid `clip` (in the painter's coordinates), only the lines that reach into it.
    void draw(QPainter &painter, const QPointF &origin) const;
    void draw(QPainter &painter, const QPointF &origin, const Span &selection, const QColor &selectionBackground,
        const QColor &selectionText, const QRectF &clip = {}) const;

    // The text position nearest to `point` (relative to the text's origin), for selecting.
    qsizetype positionAt(const QPointF &point) const;
    // The index in `inlineText().ranges` of the live link under `point`, or -1.
    qsizetype linkAt(const QPointF &point) const;
    // The word around `position`, for a double click.
    Span wordAt(qsizetype position) const;
    // The middle of the line at the text position `position`, at its left edge.
    QPointF pointOf(qsizetype position) const;
    // The text of `span`, with the layout's line breaks as "\n".
    QString textOf(const Span &span) const;

    // The length of the list marker that starts `line` (its leading blanks, the bullet or
    // number and the blanks after it), 0 when the line is no list item.
    static qsizetype listMarkerLength(QStringView line);

private:
    qsizetype characterAt(const QPointF &point) const;

    InlineText m_text;
    QFont m_font;
    QColor m_color;
    bool m_wraps = true;
    std::unique_ptr<QTextLayout> m_layout;
    // Where each line of the text starts, and the length of its list marker (0: none).
    QList<std::pair<qsizetype, qsizetype>> m_lineMarkers;
    qreal m_width = -1;
    QSizeF m_size;
};

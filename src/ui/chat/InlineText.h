#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// A styled stretch of an InlineText, in UTF-16 positions of its plain text.
struct InlineRange
{
    enum class Style {
        Emphasis,
        Strong,
        Strikethrough,
        Code,
        Link, // `target` holds the destination; only live links get a range
        Mention, // drawn over every other style of its characters
    };

    qsizetype start = 0;
    qsizetype length = 0;
    Style style = Style::Emphasis;
    QUrl target; // Link only

    qsizetype end() const { return start + length; }

    bool operator==(const InlineRange &) const = default;
};

// Text with its Markdown markers removed and the styles that the markers asked for. Ranges
// may nest and overlap; they are ordered by their start, outer before inner.
struct InlineText
{
    QString text;
    QList<InlineRange> ranges;

    bool operator==(const InlineText &) const = default;
};

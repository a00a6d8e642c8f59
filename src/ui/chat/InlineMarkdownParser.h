#pragma once

#include "ui/chat/InlineText.h"

#include <QString>
#include <QUrl>

#include <functional>

// Inline Markdown by the CommonMark rules: code spans, "*" and "_" emphasis and strong
// emphasis with the delimiter-run rules (so `snake_case` and `a * b * c` stay as typed), inline
// links and images, autolinks and backslash escapes; plus "~~" strikethrough. Every other
// character stays as typed: line breaks and runs of spaces are kept, unmatched markers stay
// visible, and entity references and raw HTML are shown literally. There are no reference
// definitions in a chat message, so "[text][ref]" stays text. An image becomes a link
// labelled with its description. Never fails.
class InlineMarkdownParser
{
public:
    // `keepLink` decides for each link target whether the label gets a Link range; a link it
    // refuses keeps only its label.
    static InlineText parse(const QString &text, const std::function<bool(const QUrl &)> &keepLink);
};

#pragma once

#include "ui/chat/InlineText.h"

#include <QColor>
#include <QString>

// Rich text for a QLabel from an InlineText. Each link becomes an anchor whose href is the
// index of its range in `text.ranges` (never the target itself), so the view looks the target
// up in its own data when clicked. Line breaks and runs of spaces stay as written.
namespace InlineTextHtml {

struct Colors
{
    QColor accent; // mentions
    QColor link;
    QColor codeBackground;
};

QString toHtml(const InlineText &text, const Colors &colors);

} // namespace InlineTextHtml

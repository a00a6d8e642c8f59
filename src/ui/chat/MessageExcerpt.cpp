#include "ui/chat/MessageExcerpt.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// Enough text before a position to find the grapheme boundary at or before it: clusters are
// short, and one longer than this is cut at a code point.
constexpr qsizetype kClusterReach = 64;

// The last grapheme boundary at or before `position`, read from a short stretch of text; when
// none lies within reach, `position` itself, moved off the middle of a surrogate pair.
qsizetype boundaryAtOrBefore(QStringView text, qsizetype position)
{
    const qsizetype from = std::max<qsizetype>(0, position - kClusterReach);
    const qsizetype to = std::min(text.size(), position + kClusterReach);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.sliced(from, to - from));
    finder.setPosition(position - from);
    const qsizetype boundary = finder.isAtBoundary() ? position - from : finder.toPreviousBoundary();
    if (boundary > 0)
        return from + boundary;
    if (position > 0 && position < text.size() && text.at(position).isLowSurrogate()
        && text.at(position - 1).isHighSurrogate())
        return position - 1;
    return position;
}

} // namespace

qsizetype MessageExcerpt::partEnd(QStringView text, qsizetype start)
{
    const qsizetype limit = std::min(text.size(), start + kPartLength);
    int lines = 0;
    for (qsizetype i = start; i < limit; ++i) {
        if (text.at(i) == u'\n' && ++lines == kPartLines)
            return i + 1;
    }
    if (limit == text.size())
        return limit;
    // A line break in the part's second half ends it; otherwise the cut falls inside a line.
    const qsizetype half = start + kPartLength / 2;
    const qsizetype newline = text.sliced(half, limit - half).lastIndexOf(u'\n');
    if (newline >= 0)
        return half + newline + 1;
    const qsizetype cut = boundaryAtOrBefore(text, limit);
    return cut > start ? cut : limit;
}

qsizetype MessageExcerpt::shownLength(QStringView text, int parts)
{
    qsizetype end = 0;
    for (int part = 0; part < std::max(1, parts) && end < text.size(); ++part)
        end = partEnd(text, end);
    // A short rest is shown with the parts rather than behind a control of its own.
    const QStringView rest = text.sliced(end);
    if (rest.size() <= kPartLength / 4 && rest.count(u'\n') < kPartLines / 4)
        return text.size();
    return end;
}

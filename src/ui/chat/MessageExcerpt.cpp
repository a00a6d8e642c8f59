#include "ui/chat/MessageExcerpt.h"

#include "common/Text.h"

#include <algorithm>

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
    const qsizetype cut = Text::graphemeBoundaryAtOrBefore(text, limit);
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

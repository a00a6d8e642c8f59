#pragma once

#include <QString>
#include <QStringView>

// How much of a long message the chat lays out. Parsing and laying out cost time in proportion
// to the text, so a message longer than one part shows its first parts only, with a control
// that shows one part more; the rest stays in the message (copying it copies all of it). A part
// is at most kPartLength UTF-16 units and kPartLines lines; a rest of under a quarter part is
// shown with the parts. A cut falls after a line break in the second half of the part when
// there is one, else at the part's end, and never splits a user-perceived character. Finding
// the cuts reads only the parts shown and at most a quarter part more.
class MessageExcerpt
{
public:
    static constexpr qsizetype kPartLength = 10000;
    static constexpr int kPartLines = 200;

    // The length of the first `parts` parts of `text` (at least one); the whole length when
    // they cover it.
    static qsizetype shownLength(QStringView text, int parts);
    static bool isCut(QStringView text, int parts) { return shownLength(text, parts) < text.size(); }

private:
    // The end of the part that starts at `start`.
    static qsizetype partEnd(QStringView text, qsizetype start);
};

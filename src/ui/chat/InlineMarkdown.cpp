/*
 * Turns a paragraph's Markdown into shown text with style ranges, then marks mentions in that
 * shown text. Parsing comes first, so mention offsets refer to the text after the markers are
 * removed. Highlighting ends by re-sorting all ranges by start.
 */
#include "ui/chat/InlineMarkdown.h"

#include "common/Text.h"
#include "ui/chat/ChatLinkRule.h"
#include "ui/chat/InlineMarkdownParser.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// Reads one code point and its UTF-16 width. A lone surrogate counts as a single unit of width 1,
// so the mention scan always advances.
uint codePointAt(const QString &text, qsizetype i, qsizetype *width)
{
    const QChar high = text.at(i);
    if (high.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
        *width = 2;
        return QChar::surrogateToUcs4(high, text.at(i + 1));
    }
    *width = 1;
    return high.unicode();
}

void addMention(InlineText &text, qsizetype start, qsizetype end)
{
    text.ranges.append({start, end - start, InlineRange::Style::Mention, {}});
}

} // namespace

void highlightMentions(InlineText &inlineText, const QStringList &agentNames)
{
    const QString &text = inlineText.text;
    const qsizetype size = text.size();

    if (agentNames.isEmpty()) {
        qsizetype at = text.indexOf(QLatin1Char('@'));
        // Example: in "@bob, hi" the range covers "@bob," (5 units), since only white space ends
        // it.
        while (at >= 0 && at + 1 < size) {
            qsizetype end = at + 1;
            while (end < size) {
                qsizetype width = 1;
                if (QChar::isSpace(codePointAt(text, end, &width)))
                    break;
                end += width;
            }
            if (end > at + 1)
                addMention(inlineText, at, end);
            // Resuming at end makes "@a@b" a single mention, because an "@" inside the run is not
            // white space.
            at = text.indexOf(QLatin1Char('@'), end);
        }
    } else {
        QStringList names = agentNames;
        // Sorts longest first by grapheme count, stable, so names of equal count keep their given
        // order. The match itself compares UTF-16 units.
        std::stable_sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
            return Text::graphemeCount(a) > Text::graphemeCount(b);
        });
        // A name matches only where it ends on a character boundary: "Ana" is no prefix of
        // "Ana" followed by a combining accent.
        QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
        qsizetype at = text.indexOf(QLatin1Char('@'));
        while (at >= 0 && at + 1 < size) {
            qsizetype next = at + 1;
            for (const QString &name : names) {
                const qsizetype end = at + 1 + name.size();
                if (end > size || QStringView(text).sliced(at + 1, name.size()) != name)
                    continue;
                boundaries.setPosition(end);
                if (!boundaries.isAtBoundary())
                    continue;
                addMention(inlineText, at, end);
                next = end;
                break;
            }
            at = text.indexOf(QLatin1Char('@'), next);
        }
    }

    // Mentions were appended after the parser's ranges. The stable sort puts them in start order,
    // while ties keep the parser's outer-before-inner order with the mention last.
    std::stable_sort(inlineText.ranges.begin(), inlineText.ranges.end(),
        [](const InlineRange &a, const InlineRange &b) { return a.start < b.start; });
}

InlineText renderInlineMarkdown(
    const QString &text, const QStringList &agentNames, const QString &workspacePath)
{
    InlineText rendered = InlineMarkdownParser::parse(
        text, [&workspacePath](const QUrl &target) { return ChatLinkRule::isLive(target, workspacePath); });
    highlightMentions(rendered, agentNames);
    return rendered;
}

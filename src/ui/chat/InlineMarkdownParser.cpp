/*
 * Parses inline Markdown into a node tree, then flattens it into shown text with style ranges.
 * Scanning walks the source once, gathering literal characters in a pending buffer that is flushed
 * into a Text node before any other node is appended. Delimiter runs and brackets become Text
 * nodes whose list iterators are kept on two stacks. A "]" with a valid link tail pairs the
 * emphasis inside its brackets and then wraps the nodes after its opener into a Link. After
 * scanning, the remaining delimiters are paired, and flattening records one range per container.
 */
#include "ui/chat/InlineMarkdownParser.h"

#include <QRegularExpression>

#include <list>
#include <map>
#include <tuple>
#include <vector>

namespace {

enum class NodeType { Text, Emphasis, Strong, Strikethrough, Code, Link };

struct Node
{
    NodeType type = NodeType::Text;
    QString text; // Text and Code
    QString destination; // Link
    // Nodes live in std::list so the iterators kept by Delimiter and Bracket stay valid through
    // the splices, inserts and erases that build containers. A spliced node keeps its iterator,
    // which then points into a container's children.
    std::list<Node> children; // containers
};

using NodeList = std::list<Node>;
using NodeIt = NodeList::iterator;

// A run of "*", "_" or "~~" that may open or close emphasis; its node holds the run's text.
struct Delimiter
{
    // The run's own Text node. Its text is chopped as characters are paired, and the node is
    // erased once none remain.
    NodeIt node;
    QChar character;
    int count = 0; // characters not yet used
    // The length at scan time. The rule of three and the openersBottom key use this, not count.
    int originalCount = 0;
    bool canOpen = false;
    bool canClose = false;
    // Set once the run can no longer pair: paired away, enclosed by a pair, or passed over.
    bool removed = false;
};

// A "[" or "![" waiting for its "]".
struct Bracket
{
    NodeIt node;
    // "![" openers stay active when a link closes; only "[" openers are disabled.
    bool image = false;
    bool active = true;
    size_t delimiterBottom = 0; // delimiters from this index on lie inside the brackets
};

// The ASCII punctuation ranges: "!" to "/", ":" to "@", "[" to "`" and "{" to "~".
bool isAsciiPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60)
        || (u >= 0x7B && u <= 0x7E);
}

// Tab, line feed, form feed and carriage return, plus the Space_Separator category. The text edges
// count too, since codePointBefore and codePointAt return a line feed there.
bool isUnicodeWhitespace(uint codePoint)
{
    return codePoint == '\t' || codePoint == '\n' || codePoint == '\f' || codePoint == '\r'
        || QChar::category(codePoint) == QChar::Separator_Space;
}

// Symbol categories count too, so "$", "+" or "^" beside a run affect flanking just as punctuation
// does.
bool isUnicodePunctuation(uint codePoint)
{
    switch (QChar::category(codePoint)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
        return true;
    default:
        return false;
    }
}

// A one-shot parser that holds references to the source and to keepLink, so it must not outlive
// them.
class Parser
{
public:
    Parser(const QString &text, const std::function<bool(const QUrl &)> &keepLink)
        : m_source(text)
        , m_keepLink(keepLink)
    {
    }

    // Order matters: scanning must finish before the final pass pairs the delimiters left outside
    // links, and flattening reads the finished tree.
    InlineText run()
    {
        scan();
        processEmphasis(0);
        InlineText result;
        flatten(m_nodes, result);
        return result;
    }

private:
    // --- scanning --------------------------------------------------------------------------

    void scan()
    {
        const qsizetype size = m_source.size();
        qsizetype i = 0;
        while (i < size) {
            const QChar c = m_source.at(i);
            if (c == QLatin1Char('\\')) {
                i = scanBackslash(i);
            } else if (c == QLatin1Char('`')) {
                i = scanCodeSpan(i);
            } else if (c == QLatin1Char('*') || c == QLatin1Char('_') || c == QLatin1Char('~')) {
                i = scanDelimiterRun(i);
            } else if (c == QLatin1Char('[')) {
                pushBracket(QStringLiteral("["), false);
                ++i;
            } else if (c == QLatin1Char('!') && i + 1 < size && m_source.at(i + 1) == QLatin1Char('[')) {
                pushBracket(QStringLiteral("!["), true);
                i += 2;
            } else if (c == QLatin1Char(']')) {
                i = scanCloseBracket(i);
            } else if (c == QLatin1Char('<')) {
                i = scanAutolink(i);
            } else {
                m_pending += c;
                ++i;
            }
        }
        flushText();
    }

    // "\*" gives a literal "*" that never becomes a delimiter. "\a" keeps both characters, and a
    // final backslash stays as text.
    qsizetype scanBackslash(qsizetype i)
    {
        if (i + 1 < m_source.size()) {
            const QChar next = m_source.at(i + 1);
            if (isAsciiPunctuation(next)) {
                m_pending += next;
                return i + 2;
            }
            if (next == QLatin1Char('\n')) { // a hard line break: the break stays, the backslash goes
                m_pending += next;
                return i + 2;
            }
        }
        m_pending += QLatin1Char('\\');
        return i + 1;
    }

    qsizetype backtickRunLength(qsizetype i) const
    {
        qsizetype j = i;
        while (j < m_source.size() && m_source.at(j) == QLatin1Char('`'))
            ++j;
        return j - i;
    }

    // Looks for the next backtick run of exactly the opening length. In "``a`b``" the single
    // backtick is skipped as a run of 1, giving the code "a`b". Code content keeps its line
    // breaks.
    qsizetype scanCodeSpan(qsizetype i)
    {
        const qsizetype length = backtickRunLength(i);
        qsizetype j = i + length;
        while (j < m_source.size()) {
            if (m_source.at(j) != QLatin1Char('`')) {
                ++j;
                continue;
            }
            const qsizetype closing = backtickRunLength(j);
            if (closing == length) {
                QString content = m_source.mid(i + length, j - i - length);
                const bool allSpaces = std::all_of(
                    content.cbegin(), content.cend(), [](QChar ch) { return ch == QLatin1Char(' '); });
                // One space is stripped from each side only when both ends are spaces and the
                // content is not all spaces. "`` `x` ``" gives "`x`", while "`  `" keeps its two
                // spaces.
                if (content.size() >= 2 && !allSpaces && content.startsWith(QLatin1Char(' '))
                    && content.endsWith(QLatin1Char(' ')))
                    content = content.mid(1, content.size() - 2);
                appendNode({NodeType::Code, content, {}, {}});
                return j + closing;
            }
            // Skips a whole run, so a longer run never yields a shorter match from its middle.
            j += closing;
        }
        // No closing run of the same length: the backticks are text.
        m_pending += m_source.mid(i, length);
        return i + length;
    }

    uint codePointBefore(qsizetype i) const
    {
        // The start of text counts as a line break, so a run there cannot be right-flanking.
        if (i <= 0)
            return '\n';
        const QChar low = m_source.at(i - 1);
        if (low.isLowSurrogate() && i >= 2 && m_source.at(i - 2).isHighSurrogate())
            return QChar::surrogateToUcs4(m_source.at(i - 2), low);
        return low.unicode();
    }

    uint codePointAt(qsizetype i) const
    {
        // The end of text counts as a line break, so a final run cannot be left-flanking.
        if (i >= m_source.size())
            return '\n';
        const QChar high = m_source.at(i);
        if (high.isHighSurrogate() && i + 1 < m_source.size() && m_source.at(i + 1).isLowSurrogate())
            return QChar::surrogateToUcs4(high, m_source.at(i + 1));
        return high.unicode();
    }

    qsizetype scanDelimiterRun(qsizetype i)
    {
        const QChar c = m_source.at(i);
        qsizetype j = i;
        while (j < m_source.size() && m_source.at(j) == c)
            ++j;
        const int length = int(j - i);
        if (c == QLatin1Char('~') && length != 2) {
            // Only a pair strikes through: single tildes are common in prose ("1~3").
            m_pending += m_source.mid(i, length);
            return j;
        }
        const uint before = codePointBefore(i);
        const uint after = codePointAt(j);
        const bool spaceBefore = isUnicodeWhitespace(before);
        const bool spaceAfter = isUnicodeWhitespace(after);
        const bool punctBefore = isUnicodePunctuation(before);
        const bool punctAfter = isUnicodePunctuation(after);
        // In "*word*" the first run follows the text start and precedes "w", so it is only
        // left-flanking and can open. In "a * b" spaces flank both sides, so the run can neither
        // open nor close.
        const bool leftFlanking = !spaceAfter && (!punctAfter || spaceBefore || punctBefore);
        const bool rightFlanking = !spaceBefore && (!punctBefore || spaceAfter || punctAfter);
        bool canOpen = leftFlanking;
        bool canClose = rightFlanking;
        // An underscore with letters on both sides is both left- and right-flanking with no
        // punctuation around it. So in "snake_case" it can neither open nor close.
        if (c == QLatin1Char('_')) {
            canOpen = leftFlanking && (!rightFlanking || punctBefore);
            canClose = rightFlanking && (!leftFlanking || punctAfter);
        }
        flushText();
        const NodeIt node = appendNode({NodeType::Text, m_source.mid(i, length), {}, {}});
        // Both counts start at the run length. The run has its own Text node so that pairing can
        // chop it.
        m_delimiters.push_back({node, c, length, length, canOpen, canClose, false});
        return j;
    }

    // The marker becomes its own Text node, so an unmatched bracket stays visible. delimiterBottom
    // marks where the bracket's contents begin among the delimiters.
    void pushBracket(const QString &marker, bool image)
    {
        flushText();
        const NodeIt node = appendNode({NodeType::Text, marker, {}, {}});
        m_brackets.push_back({node, image, true, m_delimiters.size()});
    }

    qsizetype scanCloseBracket(qsizetype i)
    {
        if (m_brackets.empty()) {
            m_pending += QLatin1Char(']');
            return i + 1;
        }
        // The latest opener is popped even when no link forms. In "[a] b" the "[" is left as plain
        // text, and a later "]" pairs with an earlier bracket.
        const Bracket opener = m_brackets.back();
        m_brackets.pop_back();
        QString destination;
        qsizetype end = i + 1;
        if (!opener.active || !parseInlineLinkTail(i + 1, &destination, &end)) {
            m_pending += QLatin1Char(']');
            return i + 1;
        }
        flushText();
        // Emphasis inside the brackets is paired before the wrap, and those delimiters are then
        // dropped, so no emphasis pairs across the link edge.
        processEmphasis(opener.delimiterBottom);
        m_delimiters.resize(opener.delimiterBottom);

        Node link {NodeType::Link, {}, destination, {}};
        // Everything after the opener's marker node moves into the link. Inserting the link before
        // the marker and erasing the marker replaces "[" or "![" with the link, which is how an
        // image becomes a link labelled by its description.
        link.children.splice(link.children.end(), m_nodes, std::next(opener.node), m_nodes.end());
        m_nodes.insert(opener.node, std::move(link));
        m_nodes.erase(opener.node);
        if (!opener.image) {
            // No links inside links: every "[" before this one can no longer make a link.
            for (Bracket &earlier : m_brackets) {
                if (!earlier.image)
                    earlier.active = false;
            }
        }
        return end;
    }

    static bool isLinkSpace(QChar c)
    {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
    }

    // Skips spaces, tabs and at most one line end per call; a second line end stops the skip.
    qsizetype skipLinkSpace(qsizetype i) const
    {
        int lineEnds = 0;
        while (i < m_source.size() && isLinkSpace(m_source.at(i))) {
            if (m_source.at(i) == QLatin1Char('\n') && ++lineEnds > 1)
                break;
            ++i;
        }
        return i;
    }

    // Drops a backslash only before ASCII punctuation: "a\)b" gives "a)b", while "a\b" stays as it
    // is.
    static QString unescaped(const QString &text)
    {
        QString result;
        result.reserve(text.size());
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text.at(i) == QLatin1Char('\\') && i + 1 < text.size() && isAsciiPunctuation(text.at(i + 1)))
                ++i;
            result += text.at(i);
        }
        return result;
    }

    // "(destination "title")" right after a "]"; sets the destination and the position after ")".
    bool parseInlineLinkTail(qsizetype i, QString *destination, qsizetype *end) const
    {
        const qsizetype size = m_source.size();
        if (i >= size || m_source.at(i) != QLatin1Char('('))
            return false;
        i = skipLinkSpace(i + 1);
        qsizetype destStart = i;
        qsizetype destEnd = i;
        // An angle-bracket destination may hold spaces but no line end or "<", and it must find
        // its ">".
        if (i < size && m_source.at(i) == QLatin1Char('<')) {
            qsizetype j = i + 1;
            while (j < size && m_source.at(j) != QLatin1Char('>')) {
                const QChar c = m_source.at(j);
                if (c == QLatin1Char('\n') || c == QLatin1Char('<'))
                    return false;
                j += (c == QLatin1Char('\\') && j + 1 < size) ? 2 : 1;
            }
            if (j >= size)
                return false;
            destStart = i + 1;
            destEnd = j;
            i = j + 1;
        } else {
            // A bare destination ends at white space, a control character or an unbalanced ")".
            // Parentheses must balance, so "a(b)c" is taken whole and an unclosed "(" fails. An
            // empty destination, as in "[x]()", is allowed.
            int depth = 0;
            qsizetype j = i;
            while (j < size) {
                const QChar c = m_source.at(j);
                if (c == QLatin1Char('\\') && j + 1 < size && isAsciiPunctuation(m_source.at(j + 1))) {
                    j += 2;
                    continue;
                }
                if (c.unicode() <= 0x20 || c.unicode() == 0x7F)
                    break;
                if (c == QLatin1Char('(')) {
                    ++depth;
                } else if (c == QLatin1Char(')')) {
                    if (depth == 0)
                        break;
                    --depth;
                }
                ++j;
            }
            if (depth != 0)
                return false;
            destEnd = j;
            i = j;
        }
        const qsizetype afterDestination = i;
        i = skipLinkSpace(i);
        // A title is looked for only after white space. In "(a 't')" the destination is "a" and
        // the quoted title is skipped; only the destination is returned.
        if (i < size && i > afterDestination) {
            const QChar open = m_source.at(i);
            const QChar close = open == QLatin1Char('(') ? QLatin1Char(')') : open;
            if (open == QLatin1Char('"') || open == QLatin1Char('\'') || open == QLatin1Char('(')) {
                qsizetype j = i + 1;
                while (j < size && m_source.at(j) != close) {
                    // A title in parentheses may not contain an unescaped "(".
                    if (open == QLatin1Char('(') && m_source.at(j) == QLatin1Char('('))
                        return false;
                    j += (m_source.at(j) == QLatin1Char('\\') && j + 1 < size) ? 2 : 1;
                }
                if (j >= size)
                    return false;
                i = skipLinkSpace(j + 1);
            }
        }
        if (i >= size || m_source.at(i) != QLatin1Char(')'))
            return false;
        *destination = unescaped(m_source.mid(destStart, destEnd - destStart));
        *end = i + 1;
        return true;
    }

    qsizetype scanAutolink(qsizetype i)
    {
        // An autolink ends at the first ">" and holds no space, control character or "<": only
        // that stretch is matched, so the patterns never read (or check) the rest of the text.
        qsizetype close = i + 1;
        while (close < m_source.size()) {
            const QChar c = m_source.at(close);
            if (c == QLatin1Char('>') || c == QLatin1Char('<') || c.unicode() <= 0x20)
                break;
            ++close;
        }
        // With no ">" before a stop character, the "<" is literal and scanning resumes right after
        // it.
        if (close >= m_source.size() || m_source.at(close) != QLatin1Char('>')) {
            m_pending += QLatin1Char('<');
            return i + 1;
        }
        const QString candidate = m_source.mid(i, close - i + 1);
        // Compiled once. Each pattern must match the whole candidate, since the candidate is
        // anchored at its start and ends at its only ">".
        static const QRegularExpression uri(
            QStringLiteral("<([A-Za-z][A-Za-z0-9.+-]{1,31}:[^<>\\x00-\\x20]*)>"));
        static const QRegularExpression email(
            QStringLiteral("<([A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
                           "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*)>"));
        for (const QRegularExpression *pattern : {&uri, &email}) {
            const auto match = pattern->match(
                candidate, 0, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
            if (!match.hasMatch())
                continue;
            const QString shown = match.captured(1);
            // An email link gets a "mailto:" target while its label stays the bare address. A
            // candidate such as "<b>" matches neither pattern, so its "<" stays literal.
            const QString target = pattern == &email ? QStringLiteral("mailto:") + shown : shown;
            flushText();
            Node link {NodeType::Link, {}, target, {}};
            link.children.push_back({NodeType::Text, shown, {}, {}});
            appendNode(std::move(link));
            return i + match.capturedEnd(0);
        }
        m_pending += QLatin1Char('<');
        return i + 1;
    }

    void flushText()
    {
        if (m_pending.isEmpty())
            return;
        m_nodes.push_back({NodeType::Text, m_pending, {}, {}});
        m_pending.clear();
    }

    NodeIt appendNode(Node node)
    {
        flushText();
        m_nodes.push_back(std::move(node));
        return std::prev(m_nodes.end());
    }

    // --- emphasis ---------------------------------------------------------------------------

    static bool oddMatchForbidden(const Delimiter &opener, const Delimiter &closer)
    {
        if (closer.character == QLatin1Char('~'))
            return false;
        return (opener.canClose || closer.canOpen) && (opener.originalCount + closer.originalCount) % 3 == 0
            && !(opener.originalCount % 3 == 0 && closer.originalCount % 3 == 0);
    }

    // Pairs the delimiters from index `bottom` on, wrapping what lies between a pair into an
    // emphasis node (the CommonMark "process emphasis" procedure).
    void processEmphasis(size_t bottom)
    {
        std::map<std::tuple<char16_t, bool, int>, long> openersBottom;
        for (size_t ci = bottom; ci < m_delimiters.size(); ++ci) {
            if (m_delimiters[ci].removed || !m_delimiters[ci].canClose)
                continue;
            while (true) {
                Delimiter &closer = m_delimiters[ci];
                const auto key
                    = std::make_tuple(closer.character.unicode(), closer.canOpen, closer.originalCount % 3);
                const auto found = openersBottom.find(key);
                const long lowest
                    = std::max(long(bottom), found == openersBottom.end() ? 0L : found->second + 1);
                long oi = long(ci) - 1;
                for (; oi >= lowest; --oi) {
                    const Delimiter &candidate = m_delimiters[size_t(oi)];
                    if (candidate.removed || !candidate.canOpen || candidate.character != closer.character)
                        continue;
                    if (oddMatchForbidden(candidate, closer))
                        continue;
                    break;
                }
                // With no opener found, a closer that cannot also open is done; one that can open
                // stays as a future opener.
                if (oi < lowest) {
                    openersBottom[key] = long(ci) - 1;
                    if (!closer.canOpen)
                        closer.removed = true;
                    break;
                }
                Delimiter &opener = m_delimiters[size_t(oi)];
                const bool strike = closer.character == QLatin1Char('~');
                // "***a***" shows the loop: both runs have 3, so 2 are used for Strong. The
                // remaining 1 on each side then makes an Emphasis around it, giving
                // Emphasis(Strong(a)).
                const int use = strike ? 2 : (closer.count >= 2 && opener.count >= 2 ? 2 : 1);
                const NodeType type
                    = strike ? NodeType::Strikethrough : (use == 2 ? NodeType::Strong : NodeType::Emphasis);
                opener.count -= use;
                closer.count -= use;
                // Both texts are one repeated character, so chopping from the end removes exactly
                // the used characters.
                opener.node->text.chop(use);
                closer.node->text.chop(use);

                Node container {type, {}, {}, {}};
                // The nodes strictly between the two runs move into the container, which is placed
                // before the closer's node.
                container.children.splice(
                    container.children.end(), m_nodes, std::next(opener.node), closer.node);
                m_nodes.insert(closer.node, std::move(container));
                // Delimiters now inside the container may no longer pair with anything outside it.
                for (size_t between = size_t(oi) + 1; between < ci; ++between)
                    m_delimiters[between].removed = true;
                if (opener.count == 0) {
                    m_nodes.erase(opener.node);
                    opener.removed = true;
                }
                // A closer with characters left loops to look for another opener.
                if (closer.count == 0) {
                    m_nodes.erase(closer.node);
                    closer.removed = true;
                    break;
                }
            }
        }
        // Retires every delimiter from bottom on. An unpaired run keeps its node, so its
        // characters stay visible.
        for (size_t i = bottom; i < m_delimiters.size(); ++i)
            m_delimiters[i].removed = true;
    }

    // --- output -----------------------------------------------------------------------------

    void flatten(const NodeList &nodes, InlineText &out) const
    {
        for (const Node &node : nodes) {
            const qsizetype start = out.text.size();
            switch (node.type) {
            case NodeType::Text:
                out.text += node.text;
                break;
            case NodeType::Code:
                out.text += node.text;
                // An empty code span gets no range.
                if (!node.text.isEmpty())
                    out.ranges.append({start, node.text.size(), InlineRange::Style::Code, {}});
                break;
            case NodeType::Emphasis:
            case NodeType::Strong:
            case NodeType::Strikethrough:
            case NodeType::Link: {
                std::optional<InlineRange> range;
                if (node.type == NodeType::Link) {
                    const QUrl target(node.destination);
                    // A refused link adds no range, but its children are still flattened, so its
                    // label stays as plain text.
                    if (m_keepLink(target))
                        range = InlineRange {start, 0, InlineRange::Style::Link, target};
                } else {
                    const auto style = node.type == NodeType::Emphasis
                        ? InlineRange::Style::Emphasis
                        : (node.type == NodeType::Strong ? InlineRange::Style::Strong
                                                         : InlineRange::Style::Strikethrough);
                    range = InlineRange {start, 0, style, {}};
                }
                const qsizetype index = out.ranges.size();
                if (range)
                    out.ranges.append(*range);
                flatten(node.children, out);
                if (range) {
                    out.ranges[index].length = out.text.size() - start;
                    // A container that produced no text, such as "[](x)", leaves no range.
                    if (out.ranges[index].length == 0)
                        out.ranges.removeAt(index);
                }
                break;
            }
            }
        }
    }

    // These references are valid only while parse runs.
    const QString &m_source;
    const std::function<bool(const QUrl &)> &m_keepLink;
    NodeList m_nodes;
    std::vector<Delimiter> m_delimiters;
    std::vector<Bracket> m_brackets;
    QString m_pending;
};

} // namespace

// Builds a fresh Parser per call, so no state carries over between calls.
InlineText InlineMarkdownParser::parse(const QString &text, const std::function<bool(const QUrl &)> &keepLink)
{
    return Parser(text, keepLink).run();
}

/*
 * Splits a message into ContentBlocks line by line. parseBlocks runs a fresh BlockParser, which
 * normalises line ends, feeds each line to handleLine and then closes any open code block, table
 * or paragraph. Between lines the parser holds state: an open code fence, buffered pipe lines and
 * the paragraph being collected. Whenever a new block starts, the buffered table and paragraph are
 * flushed first, so blocks keep the order they were written in. A last pass merges consecutive
 * quote blocks into one.
 */
#include "ui/chat/MarkdownBlockParser.h"

#include "common/Text.h"

#include <QTextBoundaryFinder>

namespace {

using Text::trimHorizontal;

const QString kFence = QStringLiteral("```");

// Markers are whole user-perceived characters: a backtick, "#" or space carrying a combining
// mark is a different character and no marker.
bool startsWithMarker(const QString &line, const QString &marker)
{
    if (!line.startsWith(marker))
        return false;
    if (line.size() == marker.size())
        return true;
    // A marker counts only when a grapheme ends right after it. "```" followed by a combining mark
    // is therefore no fence.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
    finder.setPosition(marker.size());
    return finder.isAtBoundary();
}

// The pieces of a table line between its pipes, trimmed, without the empty ones.
QStringList cellsOf(const QString &line)
{
    QStringList cells;
    // Splitting keeps the empty pieces before a leading pipe and after a trailing one, and these
    // are dropped. Blank cells in the middle are dropped too, so "| a | | b |" gives just "a" and
    // "b".
    const QStringList pieces = line.split(QLatin1Char('|'));
    for (const QString &piece : pieces) {
        const QString cell = trimHorizontal(piece);
        if (!cell.isEmpty())
            cells.append(cell);
    }
    return cells;
}

// A "#" heading of an already trimmed line: one to six signs, then exactly one space.
bool parseHeading(const QString &trimmedLine, QString *text, int *level)
{
    int signs = 0;
    // Counting stops at six. For "####### x" the count is six, but the required "###### " does not
    // match because the seventh character is '#', so the line is no heading.
    while (signs < 6 && signs < trimmedLine.size() && trimmedLine.at(signs) == QLatin1Char('#'))
        ++signs;
    if (signs == 0 || !startsWithMarker(trimmedLine, QString(signs, QLatin1Char('#')) + QLatin1Char(' ')))
        return false;
    *text = trimHorizontal(trimmedLine.mid(signs + 1));
    *level = signs;
    return true;
}

class BlockParser
{
public:
    QList<ContentBlock> parse(const QString &text)
    {
        const QStringList lines = normalisedLineEnds(text).split(QLatin1Char('\n'));
        for (const QString &line : lines)
            handleLine(line);
        // An unclosed fence still yields a code block holding the collected lines. No table or
        // paragraph can be buffered at this point, because opening the fence flushed them.
        if (m_inCode) {
            m_blocks.append(ContentBlock::code(m_code, m_language));
        } else {
            flushTable();
            flushParagraph();
        }
        return joinedQuotes();
    }

private:
    static QString normalisedLineEnds(const QString &text)
    {
        QString result = text;
        result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        // Only a carriage return at the very end is dropped; a lone "\r" anywhere else stays in
        // the text.
        if (result.endsWith(QLatin1Char('\r')))
            result.chop(1);
        return result;
    }

    void handleLine(const QString &line)
    {
        // A fence line only toggles code mode. On a closing fence, anything after the backticks is
        // dropped.
        if (startsWithMarker(line, kFence)) {
            if (!m_inCode) {
                flushTable();
                flushParagraph();
                const QString language = trimHorizontal(line.mid(kFence.size()));
                m_language = language.isEmpty() ? std::nullopt : std::optional<QString>(language);
                m_inCode = true;
            } else {
                m_blocks.append(ContentBlock::code(m_code, m_language));
                m_code.clear();
                m_language.reset();
                m_inCode = false;
            }
            return;
        }
        if (m_inCode) {
            if (!m_code.isEmpty())
                m_code += QLatin1Char('\n');
            m_code += line;
            return;
        }

        const QString trimmed = trimHorizontal(line);
        // This check comes before the rule, heading and quote checks, so any pipe line that does
        // not start with '#' is buffered as a table line, even "> a | b".
        if (trimmed.contains(QLatin1Char('|')) && !trimmed.startsWith(QLatin1Char('#'))) {
            // The paragraph is flushed only when the first table line arrives, so the paragraph is
            // placed before the table.
            if (m_tableLines.isEmpty())
                flushParagraph();
            m_tableLines.append(trimmed);
            return;
        }
        // Any line without a pipe ends the buffered table before it is handled itself.
        flushTable();

        if (trimmed == QLatin1String("---") || trimmed == QLatin1String("***")
            || trimmed == QLatin1String("___")) {
            flushParagraph();
            m_blocks.append(ContentBlock::horizontalRule());
            return;
        }
        QString headingText;
        int level = 0;
        if (parseHeading(trimmed, &headingText, &level)) {
            flushParagraph();
            m_blocks.append(ContentBlock::heading(headingText, level));
            return;
        }
        // The quote text keeps everything after "> ", including any further spaces.
        if (startsWithMarker(trimmed, QStringLiteral("> "))) {
            flushParagraph();
            m_blocks.append(ContentBlock::blockquote(trimmed.mid(2)));
            return;
        }
        // The untrimmed line is kept, so indentation inside a paragraph survives. Blank lines are
        // appended too, so only another block kind ends a paragraph; flushParagraph trims only its
        // ends.
        appendParagraphLine(line);
    }

    void appendParagraphLine(const QString &line)
    {
        if (!m_paragraph.isEmpty())
            m_paragraph += QLatin1Char('\n');
        m_paragraph += line;
    }

    void flushParagraph()
    {
        const QString text = Text::trimmed(m_paragraph);
        if (!text.isEmpty())
            m_blocks.append(ContentBlock::paragraph(text));
        m_paragraph.clear();
    }

    void flushTable()
    {
        // std::exchange empties the buffer before it is used, so a nested flush cannot see the
        // same lines again.
        const QStringList lines = std::exchange(m_tableLines, {});
        if (lines.isEmpty())
            return;
        if (lines.size() == 1) {
            // A lone pipe line is prose; it starts a paragraph that later lines may continue.
            appendParagraphLine(lines.first());
            return;
        }
        const QString &second = lines.at(1);
        // A second line containing "---" or "- -", such as "|---|---|", is skipped as a separator;
        // otherwise it becomes the first data row. The header cells always come from the first
        // line.
        const bool separator = second.contains(QLatin1String("---")) || second.contains(QLatin1String("- -"));
        QList<QStringList> rows;
        for (qsizetype i = separator ? 2 : 1; i < lines.size(); ++i)
            rows.append(cellsOf(lines.at(i)));
        m_blocks.append(ContentBlock::table(cellsOf(lines.first()), rows));
    }

    QList<ContentBlock> joinedQuotes() const
    {
        QList<ContentBlock> joined;
        joined.reserve(m_blocks.size());
        for (const ContentBlock &block : m_blocks) {
            if (block.kind == ContentBlock::Kind::Blockquote && !joined.isEmpty()
                && joined.last().kind == ContentBlock::Kind::Blockquote) {
                // The lines "> a" and "> b" become one quote "a\nb". A quote, then a rule, then
                // another quote stays as two quotes.
                joined.last().text += QLatin1Char('\n') + block.text;
            } else {
                joined.append(block);
            }
        }
        return joined;
    }

    QList<ContentBlock> m_blocks;
    QString m_paragraph;
    QStringList m_tableLines;
    QString m_code;
    std::optional<QString> m_language;
    bool m_inCode = false;
};

} // namespace

QList<ContentBlock> parseBlocks(const QString &text)
{
    return BlockParser().parse(text);
}

/*
 * Checks parseBlocks against a table of Markdown inputs, one row per rule the parser has to keep.
 * Each row gives raw text and a one-line summary of the expected blocks. The blocks() test renders
 * the parser's output through describe() and compares the two strings. payloadDetails covers the
 * block fields that this summary cannot tell apart.
 */
#include "ui/chat/MarkdownBlockParser.h"

#include <QTest>

namespace {

// A compact, readable form of a block list so that table rows state whole results.
// "T[...]" paragraph, "C(lang)[...]" code ("C[...]" without a language), "H2[...]" heading,
// "Q[...]" quote, "R" rule, "Tab[h1|h2 / r1c1|r1c2 / ...]" table; blocks joined by " ; ".
QString describe(const QList<ContentBlock> &blocks)
{
    // Adds one token per block, in parser order, and joins the tokens with " ; ". An empty block
    // list joins to an empty string, which is what the empty-input rows expect.
    QStringList parts;
    for (const ContentBlock &block : blocks) {
        switch (block.kind) {
        case ContentBlock::Kind::Text:
            parts.append(QStringLiteral("T[%1]").arg(block.text));
            break;
        case ContentBlock::Kind::Code:
            // An absent language prints "C[...]". A language that is present but empty would print
            // "C()[...]", so the two cases stay apart in the summary.
            parts.append(block.language ? QStringLiteral("C(%1)[%2]").arg(*block.language, block.text)
                                        : QStringLiteral("C[%1]").arg(block.text));
            break;
        case ContentBlock::Kind::Heading:
            // Level is filled in before text, so a level-2 heading "Sub" becomes "H2[Sub]".
            parts.append(QStringLiteral("H%1[%2]").arg(block.level).arg(block.text));
            break;
        case ContentBlock::Kind::Table: {
            // The header row comes first, then each body row, with cells joined by '|' and rows by
            // " / ". A table with headers A,B and one row 1,2 becomes "Tab[A|B / 1|2]".
            QStringList rows {block.headers.join(QLatin1Char('|'))};
            for (const QStringList &row : block.rows)
                rows.append(row.join(QLatin1Char('|')));
            parts.append(QStringLiteral("Tab[%1]").arg(rows.join(QStringLiteral(" / "))));
            break;
        }
        case ContentBlock::Kind::Blockquote:
            parts.append(QStringLiteral("Q[%1]").arg(block.text));
            break;
        case ContentBlock::Kind::HorizontalRule:
            // A rule has no text, so its token carries no brackets.
            parts.append(QStringLiteral("R"));
            break;
        }
    }
    return parts.join(QStringLiteral(" ; "));
}

QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

class TestMarkdownBlockParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void blocks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        // Paragraphs and blank lines.
        QTest::newRow("empty text") << QString() << QString();
        // Lines made of spaces, tabs or U+3000 count as blank and produce no block at all.
        QTest::newRow("blank lines only") << s("\n  \n\t\n\u3000\n") << QString();
        QTest::newRow("two lines, one paragraph") << s("Hello\nWorld") << s("T[Hello\nWorld]");
        QTest::newRow("empty line stays inside") << s("a\n\nb") << s("T[a\n\nb]");
        // Only the paragraph's own ends are trimmed, so the indentation of the inner line "
        // second" survives.
        QTest::newRow("only the paragraph's ends are trimmed")
            << s("  first\n  second  ") << s("T[first\n  second]");
        QTest::newRow("ideographic space trimmed at the ends")
            << s("\u3000こんにちは\u3000") << s("T[こんにちは]");

        // Fences.
        QTest::newRow("fence with language") << s("```js\nlet x = 1\n```") << s("C(js)[let x = 1]");
        QTest::newRow("language is trimmed") << s("``` sql \nselect 1\n```") << s("C(sql)[select 1]");
        QTest::newRow("language trimmed of ideographic space")
            << s("```\u3000py\u3000\nx\n```") << s("C(py)[x]");
        QTest::newRow("bare fence alone") << s("```") << s("C[]");
        QTest::newRow("unclosed fence") << s("```js\nfoo") << s("C(js)[foo]");
        // Fence content is "", "", "x", "". The leading empty lines are dropped and the trailing
        // one is kept, giving "x\n".
        QTest::newRow("leading empty lines dropped, trailing kept") << s("```\n\n\nx\n\n```") << s("C[x\n]");
        QTest::newRow("line of spaces is kept") << s("```\n  \nx\n```") << s("C[  \nx]");
        // A line starting with ``` closes the fence even with text after it. That text ("end") is
        // lost, and "after" starts a new paragraph.
        QTest::newRow("closing fence ignores the rest")
            << s("```\ncode\n```end\nafter") << s("C[code] ; T[after]");
        // A fence counts only at the start of the line. Indented, it joins paragraph text, and
        // paragraph trimming removes the three spaces.
        QTest::newRow("indented fence is paragraph text") << s("   ```\nx") << s("T[```\nx]");
        QTest::newRow("block syntax inside code stays as written")
            << s("```\n# x\n  | a | b |\n> q\n---\n```") << s("C[# x\n  | a | b |\n> q\n---]");
        QTest::newRow("paragraph, code, paragraph")
            << s("intro\n```\ncode\n```\noutro") << s("T[intro] ; C[code] ; T[outro]");

        // Headings.
        QTest::newRow("level 1") << s("# Title") << s("H1[Title]");
        QTest::newRow("indented level 2") << s("  ## Sub  ") << s("H2[Sub]");
        QTest::newRow("level 6") << s("###### Six") << s("H6[Six]");
        // Heading levels run from 1 to 6. The signs must be followed by a plain space, as the tab
        // row below shows.
        QTest::newRow("seven signs") << s("####### Seven") << s("T[####### Seven]");
        QTest::newRow("no space after sign") << s("#Tag") << s("T[#Tag]");
        QTest::newRow("sign alone") << s("#") << s("T[#]");
        QTest::newRow("tab after sign") << s("#\tTab") << s("T[#\tTab]");
        QTest::newRow("heading with a pipe") << s("# A | B") << s("H1[A | B]");
        // Unlike the heading with a pipe, this line is not a heading. A single pipe line is not a
        // table either (see the lone-table-line row), so it stays text.
        QTest::newRow("hash word with pipe") << s("#tag | x") << s("T[#tag | x]");
        QTest::newRow("heading text trimmed") << s("#  spaced\u3000") << s("H1[spaced]");

        // Rules.
        QTest::newRow("dashes") << s(" --- ") << s("R");
        QTest::newRow("stars") << s("***") << s("R");
        QTest::newRow("underscores") << s("___\t") << s("R");
        // A rule is exactly three of the same character after trimming. Four characters, or spaces
        // between them, make it text.
        QTest::newRow("four dashes") << s("----") << s("T[----]");
        QTest::newRow("spaced dashes") << s("- - -") << s("T[- - -]");
        QTest::newRow("two stars") << s("**") << s("T[**]");
        // "---" under a line does not turn that line into a heading; the two become a paragraph
        // and a rule.
        QTest::newRow("no underlined heading") << s("Title\n---") << s("T[Title] ; R");

        // Quotes.
        QTest::newRow("two quote lines join") << s("> a\n> b") << s("Q[a\nb]");
        // The blank line between quote lines vanishes, and both lines merge into one quote.
        QTest::newRow("blank line between quotes leaves nothing") << s("> a\n\n> b") << s("Q[a\nb]");
        // ">" with nothing after it is not a quote line. It becomes its own paragraph and splits
        // the quote in two.
        QTest::newRow("bare marker separates quotes") << s("> a\n>\n> b") << s("Q[a] ; T[>] ; Q[b]");
        QTest::newRow("nested marker stays") << s("> > inner") << s("Q[> inner]");
        QTest::newRow("no space after marker") << s(">quote") << s("T[>quote]");
        // A line with a pipe is tried as a table before it is tried as a quote. Alone it is no
        // table, so it ends up as paragraph text.
        QTest::newRow("quote with pipe is a lone table line") << s("> a | b") << s("T[> a | b]");
        QTest::newRow("paragraphs in a row stay apart") << s("a\n---\nb") << s("T[a] ; R ; T[b]");

        // Tables.
        QTest::newRow("table with separator") << s("| A | B |\n|---|---|\n| 1 | 2 |") << s("Tab[A|B / 1|2]");
        QTest::newRow("table without separator") << s("| A | B |\n| 1 | 2 |") << s("Tab[A|B / 1|2]");
        // Outer pipes are optional: any two pipe-bearing lines in a row form a table.
        QTest::newRow("prose with pipes") << s("A | B\nC | D") << s("Tab[A|B / C|D]");
        // Only dash separators are dropped. A colon keeps the line as a data row, while the spaced
        // dashes in the next row are still dropped.
        QTest::newRow("alignment line is a row") << s("| A |\n|:--|") << s("Tab[A / :--]");
        QTest::newRow("spaced separator dropped") << s("| A |\n| - - |") << s("Tab[A]");
        // Empty cells are removed, so the header shrinks to a|c while the row keeps all three
        // cells.
        QTest::newRow("empty middle cell disappears")
            << s("| a | | c |\n| 1 | 2 | 3 |") << s("Tab[a|c / 1|2|3]");
        // Rows keep their own lengths; nothing pads or truncates them to the header's width.
        QTest::newRow("short row") << s("|a|b|c|\n|---|\n|1|") << s("Tab[a|b|c / 1]");
        QTest::newRow("lone pipe") << s("|") << s("T[|]");
        // A single table-like line is plain paragraph text, and the following line continues that
        // paragraph.
        QTest::newRow("lone table line continues as paragraph") << s("| x |\ntext") << s("T[| x |\ntext]");
        QTest::newRow("text then table") << s("text\n| a | b |\n| c | d |") << s("T[text] ; Tab[a|b / c|d]");
        QTest::newRow("table closed by heading") << s("|a|b|\n|c|d|\n# H") << s("Tab[a|b / c|d] ; H1[H]");
        QTest::newRow("table closed by rule") << s("|a|b|\n|c|d|\n***") << s("Tab[a|b / c|d] ; R");
        QTest::newRow("table closed by quote") << s("|a|b|\n|c|d|\n> q") << s("Tab[a|b / c|d] ; Q[q]");
        QTest::newRow("table closed by fence")
            << s("|a|b|\n|c|d|\n```\nx\n```") << s("Tab[a|b / c|d] ; C[x]");
        QTest::newRow("cells trimmed of ideographic space")
            << s("|\u3000名前\u3000|値|\n|甲|乙|") << s("Tab[名前|値 / 甲|乙]");

        // Markers are whole characters: a combining mark makes them something else.
        QTest::newRow("accented fence") << s("```\u0301\nx") << s("T[```\u0301\nx]");
        QTest::newRow("accented heading space") << s("# \u0301x") << s("T[# \u0301x]");
        QTest::newRow("accented quote space") << s("> \u0301q") << s("T[> \u0301q]");

        // Windows line ends.
        QTest::newRow("crlf paragraph") << s("Hello\r\nWorld\r\n") << s("T[Hello\nWorld]");
        QTest::newRow("crlf heading and rule") << s("# Title\r\n---\r\n") << s("H1[Title] ; R");
        QTest::newRow("crlf fence language and code") << s("```js\r\nlet x\r\n```\r\n") << s("C(js)[let x]");
        QTest::newRow("crlf table last cell")
            << s("| A | B |\r\n|---|---|\r\n| 1 | 2 |") << s("Tab[A|B / 1|2]");
        QTest::newRow("crlf quotes") << s("> a\r\n> b\r") << s("Q[a\nb]");
        // Only a "\r" right before "\n" (or at the end) is removed; one inside a line is kept.
        QTest::newRow("lone carriage return inside a line stays") << s("a\rb") << s("T[a\rb]");
    }
    void blocks()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // Any difference shows up in the failure message as two readable strings.
        QCOMPARE(describe(parseBlocks(text)), expected);
    }

    // The description above cannot tell an absent language from none at all, nor a table
    // without rows from one with an empty row; check those directly.
    void payloadDetails()
    {
        // An absent language must stay nullopt rather than becoming an empty string.
        const auto bare = parseBlocks(QStringLiteral("```\nx\n```"));
        QCOMPARE(bare.size(), 1);
        QVERIFY(!bare.first().language.has_value());

        // A header and a separator alone make a table with an empty rows list, not a list holding
        // one empty row.
        const auto noRows = parseBlocks(QStringLiteral("| A |\n|---|"));
        QCOMPARE(noRows.size(), 1);
        QCOMPARE(noRows.first().kind, ContentBlock::Kind::Table);
        QVERIFY(noRows.first().rows.isEmpty());
    }
};

// A core application is enough here because the parser uses no widgets.
QTEST_GUILESS_MAIN(TestMarkdownBlockParser)
#include "tst_MarkdownBlockParser.moc"

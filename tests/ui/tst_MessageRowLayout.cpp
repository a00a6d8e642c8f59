/*
 * Tests how a chat message's markdown becomes laid-out blocks and pieces, and how a bubble view
 * built on that layout answers clicks, drags, wheel turns and copies. Each test builds a Message
 * with agentMessage. It then either wraps it in a MessageRowLayout and calls layout with a width,
 * or hands it to a MessageBubbleView together with the shared ChatEnvironment. init rebuilds that
 * environment before every test: recording URL and file openers, a ChatOpener over the temporary
 * workspace, and a manual scheduler whose pending list the copy tests inspect and run by hand. The
 * helpers contentOf and textOf reach one block's text layouts through its Content pieces.
 */
#include "ui/ChatViewFakes.h"
#include "ui/chat/ChatOpener.h"
#include "ui/chat/ChatStyle.h"
#include "ui/chat/MessageBubbleView.h"
#include "ui/chat/MessageRowLayout.h"
#include "ui/common/ThemeColors.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The sample has one of each markdown block kind in order: a level-one heading with a mention, a
// paragraph with strong, code and mention spans, a fenced block with a language, a table whose
// second body row is short, a quote, a rule and a level-four heading. The blank line adds no
// block, so oneBlockPerMarkdownBlock expects seven.
const QString kSample = QStringLiteral("# 見出し @Critic\n"
                                       "本文の **太字** と `code`、@Writer へ。\n"
                                       "\n"
                                       "```swift\n"
                                       "let x = 1\n"
                                       "```\n"
                                       "| A | B |\n"
                                       "|---|---|\n"
                                       "| 1 | 2 |\n"
                                       "| 3 |\n"
                                       "| 5 | 6 |\n"
                                       "> 引用 @Critic\n"
                                       "---\n"
                                       "#### 小見出し\n");

// Both agents use their name as their id, so mentions of Critic and Writer in the sample can be
// matched against the session.
Session session()
{
    Session result;
    result.id = QStringLiteral("S1");
    for (const QString &name : {QStringLiteral("Critic"), QStringLiteral("Writer")}) {
        Agent agent;
        agent.id = name;
        agent.name = name;
        result.agents << agent;
    }
    return result;
}

// Ids, role and author are fixed and only the content varies, so each test controls just the
// markdown it lays out.
Message agentMessage(const QString &content)
{
    Message message;
    message.id = QStringLiteral("M1");
    message.sessionId = QStringLiteral("S1");
    message.role = MessageRole::Agent;
    message.agentId = QStringLiteral("Critic");
    message.content = content;
    message.createdAt = QStringLiteral("2026-01-01T10:00:00Z");
    return message;
}

// A row of `message` by "A", outside any session.
MessageRowLayout::Inputs rowOf(Message message)
{
    // With C++20 designated initializers the fields must stay in Inputs' declaration order. The
    // agent, session, workspace and known names are left empty here.
    return {.message = std::move(message),
        .agentName = QStringLiteral("A"),
        .agent = {},
        .session = {},
        .workspacePath = {},
        .knownNames = {}};
}

using Role = MessageRowLayout::Piece::Role;

// The pieces of block `block` that hold its own text, in order.
QList<int> contentOf(const MessageRowLayout &row, int block)
{
    // Returns indices into pieces() rather than the pieces themselves, so callers can also read a
    // piece's origin. A block with no Content piece gives an empty list.
    QList<int> pieces;
    for (int i = 0; i < int(row.pieces().size()); ++i)
        if (row.pieces()[i].block == block && row.pieces()[i].role == Role::Content)
            pieces << i;
    return pieces;
}

const ChatTextLayout &textOf(const MessageRowLayout &row, int block, int index = 0)
{
    // index counts only among the block's Content pieces. For the table in
    // tableRowsKeepTheirOwnLength, the cells run in row order: 0 and 1 are the header, 2 and 3 are
    // the row "a", 4 is "b", and 5 to 7 are the row "c".
    return *row.pieces()[contentOf(row, block).value(index)].text;
}

// Compares the covered text rather than offsets, so the check holds no matter how much markup was
// stripped before the span.
bool hasRange(const InlineText &text, InlineRange::Style style, const QString &covered)
{
    for (const InlineRange &range : text.ranges) {
        if (range.style == style && text.text.mid(range.start, range.length) == covered)
            return true;
    }
    return false;
}

} // namespace

class TestMessageRowLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls init before each test function. Resetting the recorders and clearing pending
    // keeps opens and scheduled resets from one test out of the next. m_environment holds a raw
    // pointer into m_opener, so it is rebuilt right after the opener.
    void init()
    {
        QVERIFY(m_workspace.isValid());
        m_urls = RecordingUrlOpener();
        m_files = RecordingFileOpener();
        m_opener = std::make_unique<ChatOpener>(m_urls, m_files, m_workspace.path(), QString());
        m_environment = ChatEnvironment {m_opener.get(), &m_scheduler, nullptr, m_workspace.path(), {}};
        m_scheduler.pending.clear();
    }

    // Stripped markers must leave plain text, with each span kept as a range instead: for example
    // the bold pair around the strong word and the backquotes around code.
    void oneBlockPerMarkdownBlock()
    {
        MessageRowLayout row({.message = agentMessage(kSample),
            .agentName = QStringLiteral("Critic"),
            .agent = session().agents[0],
            .session = session(),
            .workspacePath = m_workspace.path(),
            .knownNames = {}});
        row.layout(700);
        const QList<MessageRowLayout::Block> &blocks = row.blocks();
        QCOMPARE(blocks.size(), 7);
        QCOMPARE(blocks[0].kind, ContentBlock::Kind::Heading);
        const ChatTextLayout &heading = textOf(row, 0);
        QCOMPARE(heading.font().pixelSize(), 20);
        QVERIFY(hasRange(heading.inlineText(), InlineRange::Style::Mention, QStringLiteral("@Critic")));

        QCOMPARE(blocks[1].kind, ContentBlock::Kind::Text);
        const ChatTextLayout &paragraph = textOf(row, 1);
        QCOMPARE(paragraph.text(), QStringLiteral("本文の 太字 と code、@Writer へ。"));
        QVERIFY(hasRange(paragraph.inlineText(), InlineRange::Style::Strong, QStringLiteral("太字")));
        QVERIFY(hasRange(paragraph.inlineText(), InlineRange::Style::Code, QStringLiteral("code")));
        QVERIFY(hasRange(paragraph.inlineText(), InlineRange::Style::Mention, QStringLiteral("@Writer")));
        QVERIFY(paragraph.wraps());

        QCOMPARE(blocks[2].kind, ContentBlock::Kind::Code);
        QCOMPARE(blocks[2].code, QStringLiteral("let x = 1"));
        QCOMPARE(textOf(row, 2).text(), QStringLiteral("let x = 1"));
        QVERIFY(!textOf(row, 2).wraps()); // long lines scroll sideways instead
        // The code header holds three text pieces in this order: the language and both labels of
        // the copy button.
        QStringList header;
        for (const MessageRowLayout::Piece &piece : row.pieces())
            if (piece.block == 2 && piece.role == Role::CodeHeader)
                header << piece.text->text();
        QCOMPARE(header,
            (QStringList {QStringLiteral("swift"), QStringLiteral("Copy"), QStringLiteral("Copied")}));

        QCOMPARE(blocks[3].kind, ContentBlock::Kind::Table);
        QCOMPARE(blocks[4].kind, ContentBlock::Kind::Blockquote);
        QCOMPARE(textOf(row, 4).text(), QStringLiteral("引用 @Critic"));
        QCOMPARE(textOf(row, 4).color(), ChatStyle::color(ColorToken::SecondaryText));
        QCOMPARE(blocks[5].kind, ContentBlock::Kind::HorizontalRule);
        QCOMPARE(blocks[5].rect.height(), 9); // the rule with its space above and below
        QCOMPARE(textOf(row, 6).font().pixelSize(), 14);
        QCOMPARE(textOf(row, 6).font().weight(), QFont::DemiBold);

        // Blocks stack 6 apart inside the bubble; code blocks and rules take its whole width.
        for (int i = 1; i < blocks.size(); ++i)
            QCOMPARE(blocks[i].rect.top(), blocks[i - 1].rect.bottom() + 1 + 6);
        QVERIFY(row.bubbleRect().contains(blocks.last().rect));
        // The bubble width less 30 is the full inner width, which code blocks and rules span
        // whatever their text.
        QCOMPARE(blocks[2].rect.width(), row.bubbleRect().width() - 30);
        QCOMPARE(blocks[5].rect.width(), row.bubbleRect().width() - 30);
    }

    void headingFonts_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<int>("weight");
        QTest::addColumn<int>("spaceAbove");
        // Levels 1 and 2 are bold with 4 above, while level 3 and deeper are DemiBold with 2
        // above. The level-6 row checks that levels past 4 keep the level-4 font.
        QTest::newRow("1") << 1 << 20 << int(QFont::Bold) << 4;
        QTest::newRow("2") << 2 << 17 << int(QFont::Bold) << 4;
        QTest::newRow("3") << 3 << 15 << int(QFont::DemiBold) << 2;
        QTest::newRow("4") << 4 << 14 << int(QFont::DemiBold) << 2;
        QTest::newRow("6") << 6 << 14 << int(QFont::DemiBold) << 2;
    }

    void headingFonts()
    {
        QFETCH(int, level);
        QFETCH(int, pixelSize);
        QFETCH(int, weight);
        QFETCH(int, spaceAbove);
        // QString(level, '#') builds, for example, "### T" for level 3.
        MessageRowLayout row(rowOf(agentMessage(QString(level, QLatin1Char('#')) + QStringLiteral(" T"))));
        row.layout(600);
        const ChatTextLayout &text = textOf(row, 0);
        QCOMPARE(text.font().pixelSize(), pixelSize);
        QCOMPARE(int(text.font().weight()), weight);
        // The space above is the text piece's origin y minus the block's top.
        QCOMPARE(int(row.pieces()[contentOf(row, 0)[0]].origin.y()) - row.blocks()[0].rect.top(), spaceAbove);
    }

    void blankTextShowsNothing()
    {
        // Whitespace and line breaks alone yield no blocks, even before layout runs.
        MessageRowLayout row(rowOf(agentMessage(QStringLiteral("\n  \n\n"))));
        QVERIFY(row.blocks().isEmpty());
        // Even with nothing to show, the row is never shorter than kAvatarSize.
        QVERIFY(row.layout(600) >= MessageRowLayout::kAvatarSize);
    }

    void textWrapsAtTheWidthGiven()
    {
        const QString words = QStringLiteral("折り返しを確かめる長い文章です。 wrapping words ").repeated(6);
        ChatTextLayout text(InlineText {words, {}}, QFont(QApplication::font().family(), 12), Qt::black, {});
        // At 100000 nothing wraps, so the width returned is the text's natural one-line width.
        const QSizeF wide = text.layout(100000);
        const int natural = qCeil(wide.width());
        // Any width beyond the natural one leaves the height unchanged.
        QCOMPARE(text.layout(natural + 500).height(), wide.height());
        const QSizeF narrow = text.layout(natural / 4);
        QVERIFY(narrow.height() > 2 * wide.height());
        // One pixel of slack covers rounding, since natural is the ceiling of the measured width.
        QVERIFY(narrow.width() <= natural / 4 + 1);
        // Line breaks of the text stay line breaks.
        ChatTextLayout lines(InlineText {QStringLiteral("a\nb\nc"), {}}, QApplication::font(), Qt::black, {});
        ChatTextLayout single(InlineText {QStringLiteral("a"), {}}, QApplication::font(), Qt::black, {});
        QVERIFY(lines.layout(500).height() >= 3 * single.layout(500).height());
        // textOf over the whole range returns the line breaks as typed.
        QCOMPARE(lines.textOf({0, 5}), QStringLiteral("a\nb\nc"));
    }

    // A list item keeps its marker as typed, and its wrapped lines start under its text; a line
    // that is no item wraps to the left edge.
    void listItemsHang_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("marker"); // characters before the item's text; 0: no item
        // marker counts the blank after a dash, star, number or parenthesis, as well as any
        // leading indent as in "nested".
        QTest::newRow("dash") << QStringLiteral("- ") << 2;
        QTest::newRow("star") << QStringLiteral("* ") << 2;
        QTest::newRow("number") << QStringLiteral("12. ") << 4;
        QTest::newRow("parenthesis") << QStringLiteral("3) ") << 3;
        QTest::newRow("nested") << QStringLiteral("  - ") << 4;
        // The Japanese bullet needs no blank after it to count as an item.
        QTest::newRow("Japanese bullet") << QStringLiteral("・") << 1;
        QTest::newRow("no blank after the dash") << QStringLiteral("-") << 0;
        QTest::newRow("a sentence") << QString() << 0;
        // Digits followed by something other than a period or parenthesis plus a blank start no
        // item.
        QTest::newRow("a year") << QStringLiteral("2024年は") << 0;
    }
    void listItemsHang()
    {
        QFETCH(QString, line);
        QFETCH(int, marker);
        const QString body = QStringLiteral("折り返しを確かめるための長い項目の説明文です。").repeated(4);
        const QString text = QStringLiteral("前の段落\n") + line + body + QStringLiteral("\n次の行");
        ChatTextLayout layout(InlineText {text, {}}, QFont(QApplication::font().family(), 13), Qt::black, {});
        // At 220 the four-times repeated body must wrap, so the item has a second line to check.
        layout.layout(220);
        // The marker is measured on the item line alone, without the paragraph before it.
        QCOMPARE(ChatTextLayout::listMarkerLength(QString(line + body)), qsizetype(marker));
        const qsizetype itemStart = text.indexOf(line + body);
        const QPointF first = layout.pointOf(itemStart);
        // The start of the item's second line: the first position below its first line.
        const qsizetype wrapped
            = layout.positionAt(QPointF(0, first.y() + QFontMetricsF(layout.font()).lineSpacing()));
        // positionAt at x = 0, one line spacing below the item's first line, lands on the start of
        // its second visual line. That position must fall inside the item.
        QVERIFY(wrapped > itemStart && wrapped < itemStart + line.size() + body.size());
        const qreal hang = layout.pointOf(wrapped).x();
        // Hanging indent: the wrapped line starts at the x of the first character after the
        // marker, for example after the four characters of "12. ".
        if (marker > 0)
            QCOMPARE(hang, layout.pointOf(itemStart + marker).x());
        else
            QCOMPARE(hang, 0.0);
        QVERIFY(hang > 0 || marker == 0);
        // The line after the item starts at the left edge again, and nothing is wider than given.
        QVERIFY(layout.pointOf(text.size() - 2).x() < 40);
        // One pixel over 220 is allowed for rounding.
        QVERIFY(layout.size().width() <= 221);
        QCOMPARE(layout.textOf({itemStart, itemStart + line.size()}), line);
    }

    void rowsGrowWithTheirText()
    {
        const QString longText
            = QStringLiteral("長い段落のテキストです。English words mixed in. ").repeated(20);
        MessageRowLayout row(rowOf(agentMessage(longText)));
        const int wide = row.layout(900);
        const int narrow = row.layout(400);
        QVERIFY(narrow > wide);
        // Laying out at 900 again gives the same height, so the result depends only on the width
        // given and not on an earlier call.
        QCOMPARE(row.layout(900), wide);
        // Cards take their place in the bubble and make the row taller.
        MessageRowLayout plain(rowOf(agentMessage(QStringLiteral("x"))));
        Message withFile = agentMessage(QStringLiteral("x"));
        // A single default attachment is enough to get one card.
        withFile.attachments = {MessageAttachment {}};
        MessageRowLayout carded(rowOf(withFile));
        // Each card size passed to layout adds its height plus a 6 gap. A plain row of height h
        // becomes h + 126 with a 200 by 120 card.
        QCOMPARE(carded.layout(600, {QSize(200, 120)}), plain.layout(600) + 120 + 6);
        QCOMPARE(carded.cards()[0].rect.size(), QSize(200, 120));
    }

    void copyShowsCopiedUntilItsOwnReset()
    {
        MessageBubbleView view(agentMessage(QStringLiteral("```\nprint(1)\nprint(2)\n```")),
            QStringLiteral("A"), std::nullopt, std::nullopt, false, m_environment);
        view.resize(600, view.heightForWidth(600));
        QApplication::clipboard()->clear();
        // copyRect only becomes known after heightForWidth has laid the row out and resize has
        // been called.
        const QRect copy = view.row().blocks()[0].copyRect;
        QVERIFY(!copy.isEmpty());

        QTest::mouseClick(&view, Qt::LeftButton, {}, copy.center());
        // The clipboard gets the code alone, without the fences.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("print(1)\nprint(2)"));
        QVERIFY(view.isCodeCopied(0));
        QCOMPARE(m_scheduler.pending.size(), 1);
        // Copying sets the copied state and schedules its reset 1500 ms later on the environment's
        // scheduler.
        QCOMPARE(m_scheduler.pending[0].delay, std::chrono::milliseconds(1500));

        // A second press schedules its own reset; the first one still resets.
        QTest::mouseClick(&view, Qt::LeftButton, {}, copy.center());
        QCOMPARE(m_scheduler.pending.size(), 2);
        // The first reset clears the copied state even though the second press's reset is still
        // pending.
        m_scheduler.runNext();
        QVERIFY(!view.isCodeCopied(0));
        m_scheduler.runNext();
        QVERIFY(!view.isCodeCopied(0));
    }

    void resetAfterTheViewIsGoneDoesNothing()
    {
        {
            // The view is destroyed at the end of this scope while its reset is still pending. The
            // test passes if running that reset later does not crash.
            MessageBubbleView view(agentMessage(QStringLiteral("```sh\nx\n```")), QStringLiteral("A"),
                std::nullopt, std::nullopt, false, m_environment);
            view.copyCode(0);
        }
        m_scheduler.runNext(); // must not touch the destroyed view
    }

    void tableRowsKeepTheirOwnLength()
    {
        MessageRowLayout row(rowOf(
            agentMessage(QStringLiteral("| 名前 | 値 |\n|---|---|\n| a | 1 |\n| b |\n| c | 3 | extra |"))));
        row.layout(700);
        const MessageRowLayout::Block &table = row.blocks()[0];
        // Rows keep their typed cell count: the header has 2, then the body rows have 2, 1 and 3.
        // The short row is not padded and the extra cell is not dropped.
        QCOMPARE(table.cellsPerRow, (QList<int> {2, 2, 1, 3}));
        QCOMPARE(textOf(row, 0, 0).font().weight(), QFont::DemiBold);
        QCOMPARE(textOf(row, 0, 2).font().weight(), QFont::Normal);
        // Index 7 is the last of the 2 + 2 + 1 + 3 cells, which is the extra cell.
        QCOMPARE(textOf(row, 0, 7).text(), QStringLiteral("extra"));
        // Every cell is at least 60 wide, and each row only as wide as its own cells.
        for (int r = 0; r < table.tableRows.size(); ++r)
            QVERIFY(table.tableRows[r].width() >= 60 * table.cellsPerRow[r]);
        // The one-cell row is narrower than the three-cell row, so rows are not stretched to a
        // common width.
        QVERIFY(table.tableRows[2].width() < table.tableRows[3].width());
    }

    void wideCodeScrollsSideways()
    {
        MessageBubbleView view(
            agentMessage(QStringLiteral("```\n") + QString(300, QLatin1Char('x')) + QStringLiteral("\n```")),
            QStringLiteral("A"), std::nullopt, std::nullopt, false, m_environment);
        view.resize(500, view.heightForWidth(500));
        const MessageRowLayout::Block &code = view.row().blocks()[0];
        // 300 characters on one line are wider than the 500 the view has, so the block scrolls
        // instead of widening.
        QVERIFY(code.scrolls());
        QVERIFY(code.rect.width() <= 500);
        const QPoint inside = code.scrollRect.center();
        const auto wheel = [&](QPoint delta) {
            QWheelEvent event(inside, view.mapToGlobal(inside), QPoint(), delta, Qt::NoButton, Qt::NoModifier,
                Qt::NoScrollPhase, false);
            QApplication::sendEvent(&view, &event);
            return event.isAccepted();
        };
        // A horizontal delta of -240 moves the offset to 60.
        QVERIFY(wheel(QPoint(-240, 0)));
        QCOMPARE(view.scrollOffset(0), 60);
        QVERIFY(wheel(QPoint(-100000, 0)));
        // A huge turn stops at contentWidth minus the visible scroll width, and a huge turn back
        // stops at 0.
        QCOMPARE(view.scrollOffset(0), code.contentWidth - code.scrollRect.width());
        QVERIFY(wheel(QPoint(100000, 0)));
        QCOMPARE(view.scrollOffset(0), 0);
        // Upright turns of the wheel belong to the list.
        QVERIFY(!wheel(QPoint(0, -120)));
    }

    void textIsSelectedByDraggingAndCopied()
    {
        MessageBubbleView view(agentMessage(QStringLiteral("first words here")), QStringLiteral("A"),
            std::nullopt, std::nullopt, false, m_environment);
        view.resize(600, view.heightForWidth(600));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const int piece = contentOf(view.row(), 0).value(0);
        const ChatTextLayout &text = *view.row().pieces()[piece].text;
        const QPointF origin = view.row().pieces()[piece].origin;
        // Position 6 is the start of "words" and 11 is its end. The extra pixel puts each point
        // inside its character cell rather than on the boundary.
        const QPoint from = (origin + text.pointOf(6) + QPointF(1, 0)).toPoint();
        const QPoint to = (origin + text.pointOf(11) + QPointF(1, 0)).toPoint();
        QTest::mousePress(&view, Qt::LeftButton, {}, from);
        QMouseEvent move(
            QEvent::MouseMove, to, view.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view, &move);
        QTest::mouseRelease(&view, Qt::LeftButton, {}, to);
        QCOMPARE(view.selectedText(), QStringLiteral("words"));
        QVERIFY(view.isInUse()); // the list keeps a row with a selection as it is
        QApplication::clipboard()->clear();
        QTest::keySequence(&view, QKeySequence::Copy);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("words"));

        // A double click takes the word; a click elsewhere drops the selection.
        QTest::mouseDClick(&view, Qt::LeftButton, {}, (origin + text.pointOf(13)).toPoint());
        QCOMPARE(view.selectedText(), QStringLiteral("here"));
        // A point near the top-right corner hits no text, so the click clears the selection.
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(view.width() - 2, 2));
        QCOMPARE(view.selectedText(), QString());
        QVERIFY(!view.isInUse());
    }

    void onlyLiveLinksAct()
    {
        QFile file(m_workspace.filePath(QStringLiteral("notes.md")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QFile script(m_workspace.filePath(QStringLiteral("run.sh")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho hi\n");
        script.close();
        // run.sh is made executable so the file opener's handling of scripts can be checked.
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);

        const QString workspaceUrl = QUrl::fromLocalFile(m_workspace.path()).toString();
        const QString text = QStringLiteral("[web](https://example.com/a) [passwd](file:///etc/passwd) "
                                            "[rel](docs/x) [notes](%1/notes.md) [script](%1/run.sh)")
                                 .arg(workspaceUrl);
        MessageBubbleView view(
            agentMessage(text), QStringLiteral("A"), std::nullopt, std::nullopt, false, m_environment);
        view.resize(700, view.heightForWidth(700));
        const int piece = contentOf(view.row(), 0).value(0);
        const ChatTextLayout &paragraph = *view.row().pieces()[piece].text;
        // Each link shows only its label in the text, whether or not it stays a link.
        QCOMPARE(paragraph.text(), QStringLiteral("web passwd rel notes script"));
        QList<qsizetype> links;
        for (qsizetype i = 0; i < paragraph.inlineText().ranges.size(); ++i) {
            if (paragraph.inlineText().ranges[i].style == InlineRange::Style::Link)
                links << i;
        }
        // The file URL outside the workspace and the relative path stay plain text, while the web
        // link and both workspace files become links.
        QCOMPARE(links.size(), 3); // web, notes, script; the others are plain text

        // A click on each live link follows it; a click on dead link text does nothing.
        const QPointF origin = view.row().pieces()[piece].origin;
        const auto clickOn = [&](qsizetype position) {
            QTest::mouseClick(
                &view, Qt::LeftButton, {}, (origin + paragraph.pointOf(position) + QPointF(2, 0)).toPoint());
        };
        // Each click lands 2 pixels to the right of the start of a link range, inside its first
        // character.
        for (qsizetype index : links)
            clickOn(paragraph.inlineText().ranges[index].start);
        clickOn(paragraph.text().indexOf(QStringLiteral("passwd")));
        QCOMPARE(m_urls.opened, QList<QUrl> {QUrl(QStringLiteral("https://example.com/a"))});
        // The openers receive canonical paths, so the expected paths are built from the
        // workspace's canonical path.
        const QString resolved = QDir(m_workspace.path()).canonicalPath();
        QCOMPARE(m_files.opened, QStringList {resolved + QStringLiteral("/notes.md")});
        // A script an agent wrote is shown in the file manager, never started.
        QCOMPARE(m_files.revealed, QStringList {resolved + QStringLiteral("/run.sh")});
        // Asking for a range that is no link, or a piece that is not there, does nothing.
        QVERIFY(!view.activateLink(piece, paragraph.inlineText().ranges.size()));
        QVERIFY(!view.activateLink(-1, links[0]));
        // Neither failed call nor the click on the plain text opened anything more.
        QCOMPARE(m_urls.opened.size(), 1);
    }

private:
    // The workspace lives as long as the test object, so the files written by onlyLiveLinksAct
    // stay in it for any later test. m_opener is declared after the recorders it is given, so it
    // is destroyed before them.
    QTemporaryDir m_workspace;
    RecordingUrlOpener m_urls;
    RecordingFileOpener m_files;
    ManualScheduler m_scheduler;
    std::unique_ptr<ChatOpener> m_opener;
    ChatEnvironment m_environment;
};

// QTEST_MAIN creates the QApplication that the clipboard, fonts and widget events in these tests
// need.
QTEST_MAIN(TestMessageRowLayout)
#include "tst_MessageRowLayout.moc"

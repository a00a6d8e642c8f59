/*
 * Builds chat Markdown widgets and checks what they show and how they act, using fakes: recording
 * URL and file openers and a ManualScheduler whose delayed tasks run only on runNext(). init()
 * rebuilds the openers, the ChatOpener and the ChatEnvironment before each test function, so
 * recorded calls and pending tasks never carry over. A temporary directory serves as the workspace
 * root for file links. The tests cover the view made for each block kind, heading fonts,
 * wrapped-text heights, the code copy button's timed reset, table cells and which links may open.
 */
#include "ui/ChatViewFakes.h"
#include "ui/chat/BlockquoteView.h"
#include "ui/chat/ChatOpener.h"
#include "ui/chat/CodeBlockView.h"
#include "ui/chat/HeadingView.h"
#include "ui/chat/MarkdownContentView.h"
#include "ui/chat/MarkdownTextView.h"
#include "ui/chat/TableBlockView.h"
#include "ui/common/ThemeColors.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Holds one block of each kind, in order: heading, paragraph, code, table (with a short row),
// quote, rule and a level-4 heading. Seven views are expected from it.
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

// Passed to the views as the known mention names, so "@Critic" and "@Writer" in kSample become
// Mention ranges.
QStringList names()
{
    return {QStringLiteral("Critic"), QStringLiteral("Writer")};
}

// Looks for a range of the given style whose slice of the text is exactly `covered`. It returns
// false when no range matches, including when there are no ranges at all.
bool hasRange(const InlineText &text, InlineRange::Style style, const QString &covered)
{
    for (const InlineRange &range : text.ranges) {
        if (range.style == style && text.text.mid(range.start, range.length) == covered)
            return true;
    }
    return false;
}

} // namespace

class TestMarkdownContentView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QVERIFY(m_workspace.isValid());
        // QTest reuses one test object and calls init() before each test function, so the
        // recorders are reset here.
        m_urls = RecordingUrlOpener();
        m_files = RecordingFileOpener();
        m_opener = std::make_unique<ChatOpener>(m_urls, m_files, m_workspace.path(), QString());
        // The environment stores a raw pointer to the opener, so m_opener must outlive every view
        // built from m_environment.
        m_environment = ChatEnvironment {m_opener.get(), &m_scheduler, nullptr, m_workspace.path()};
        m_scheduler.pending.clear();
    }

    void showsOneViewPerBlock()
    {
        MarkdownContentView view(kSample, names(), m_environment);
        const QList<QWidget *> &blocks = view.blockViews();
        QCOMPARE(blocks.size(), 7);
        auto *heading = qobject_cast<HeadingView *>(blocks[0]);
        QVERIFY(heading);
        QCOMPARE(heading->textView()->font().pixelSize(), 20);
        QVERIFY(hasRange(
            heading->textView()->inlineText(), InlineRange::Style::Mention, QStringLiteral("@Critic")));
        // The mention is drawn at 13 px semibold in the accent, not at the heading's size.
        QVERIFY(heading->textView()->text().contains(QStringLiteral("font-size: 13px")));

        auto *paragraph = qobject_cast<MarkdownTextView *>(blocks[1]);
        QVERIFY(paragraph);
        // Inline markers are stripped from the shown text, and the ranges index into that stripped
        // text.
        QCOMPARE(paragraph->inlineText().text, QStringLiteral("本文の 太字 と code、@Writer へ。"));
        QVERIFY(hasRange(paragraph->inlineText(), InlineRange::Style::Strong, QStringLiteral("太字")));
        QVERIFY(hasRange(paragraph->inlineText(), InlineRange::Style::Code, QStringLiteral("code")));
        QVERIFY(hasRange(paragraph->inlineText(), InlineRange::Style::Mention, QStringLiteral("@Writer")));
        QVERIFY(paragraph->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));

        auto *code = qobject_cast<CodeBlockView *>(blocks[2]);
        QVERIFY(code);
        QCOMPARE(code->codeLabel()->text(), QStringLiteral("let x = 1"));
        QCOMPARE(code->languageLabel()->text(), QStringLiteral("swift"));

        QVERIFY(qobject_cast<TableBlockView *>(blocks[3]));
        auto *quote = qobject_cast<BlockquoteView *>(blocks[4]);
        QVERIFY(quote);
        QCOMPARE(quote->textView()->inlineText().text, QStringLiteral("引用 @Critic"));
        // Quote text takes the theme's secondary text color through the palette.
        QCOMPARE(quote->textView()->palette().color(QPalette::WindowText),
            ThemeColors::current(ColorToken::SecondaryText));

        // The height comes from the rule itself plus the space above and below it.
        QCOMPARE(blocks[5]->height(), 9); // the rule with its space above and below
        auto *small = qobject_cast<HeadingView *>(blocks[6]);
        QVERIFY(small);
        QCOMPARE(small->textView()->font().pixelSize(), 14);
        QCOMPARE(small->textView()->font().weight(), QFont::DemiBold);
    }

    void headingFonts_data()
    {
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<int>("weight");
        QTest::addColumn<int>("spaceAbove");
        // Levels 1 and 2 are bold with a top margin of 4. From level 3 on, headings are DemiBold
        // with a margin of 2, and levels 4 and 6 share 14 px.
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
        HeadingView heading(InlineText {QStringLiteral("T"), {}}, level, nullptr);
        QCOMPARE(heading.textView()->font().pixelSize(), pixelSize);
        QCOMPARE(int(heading.textView()->font().weight()), weight);
        // The space above a heading is the top margin of its layout.
        QCOMPARE(heading.layout()->contentsMargins().top(), spaceAbove);
    }

    void blankTextShowsNothing()
    {
        MarkdownContentView view(QStringLiteral("\n  \n\n"), {}, m_environment);
        QVERIFY(view.blockViews().isEmpty());
    }

    void textHeightFollowsWidthAndFont()
    {
        // Mixed Japanese and Latin text is repeated six times so that a quarter width wraps over
        // several lines.
        const QString words = QStringLiteral("折り返しを確かめる長い文章です。 wrapping words ").repeated(6);
        MarkdownTextView text(
            InlineText {words, {}}, QFont(QApplication::font().family(), 12), Qt::black, nullptr);
        const int natural = text.sizeHint().width();
        const int oneLine = text.heightForWidth(natural);
        // Widths beyond the natural one still need only one line.
        QCOMPARE(text.heightForWidth(natural + 500), oneLine);
        const int narrow = text.heightForWidth(natural / 4);
        QVERIFY(narrow > 2 * oneLine);
        // Asking twice for the same width must give the same height.
        QCOMPARE(text.heightForWidth(natural / 4), narrow);

        // A larger font measures anew instead of keeping the heights of the old one.
        QFont larger = text.font();
        larger.setPixelSize(30);
        // A new font must throw away the heights measured with the old one.
        text.setFont(larger);
        QVERIFY(text.heightForWidth(natural / 4) > narrow);
        QVERIFY(text.minimumSizeHint().width() <= text.sizeHint().width());
    }

    void copyShowsCopiedUntilItsOwnReset()
    {
        CodeBlockView code(QStringLiteral("print(1)\nprint(2)"), std::nullopt, m_scheduler);
        // With no language there is no label at all: the getter returns null rather than an empty
        // label.
        QVERIFY(!code.languageLabel());
        QCOMPARE(code.copyButton()->text(), QStringLiteral("Copy"));
        // The clipboard is cleared so the check cannot pass on text left from before.
        QApplication::clipboard()->clear();

        QTest::mouseClick(code.copyButton(), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("print(1)\nprint(2)"));
        QCOMPARE(code.copyButton()->text(), QStringLiteral("Copied"));
        // Each copy schedules its own reset after 1500 ms. Nothing runs until the fake scheduler
        // is told to run it.
        QCOMPARE(m_scheduler.pending.size(), 1);
        QCOMPARE(m_scheduler.pending[0].delay, std::chrono::milliseconds(1500));

        // A second press schedules its own reset; the first one still resets.
        QTest::mouseClick(code.copyButton(), Qt::LeftButton);
        QCOMPARE(m_scheduler.pending.size(), 2);
        // The first click's reset already restores "Copy" even though the second click was later.
        // The second reset then leaves it as it is.
        m_scheduler.runNext();
        QVERIFY(!code.isCopied());
        QCOMPARE(code.copyButton()->text(), QStringLiteral("Copy"));
        m_scheduler.runNext();
        QCOMPARE(code.copyButton()->text(), QStringLiteral("Copy"));
    }

    void resetAfterTheViewIsGoneDoesNothing()
    {
        {
            CodeBlockView code(QStringLiteral("x"), QStringLiteral("sh"), m_scheduler);
            // Schedules a reset that outlives the view, since the view is destroyed at the closing
            // brace.
            code.copyCode();
        }
        m_scheduler.runNext(); // must not touch the destroyed view
    }

    void tableRowsKeepTheirOwnLength()
    {
        // Two headers and rows of 2, 1 and 3 cells. cells() places the header row at index 0,
        // which gives four rows.
        TableBlockView table({QStringLiteral("名前"), QStringLiteral("値")},
            {{QStringLiteral("a"), QStringLiteral("1")}, {QStringLiteral("b")},
                {QStringLiteral("c"), QStringLiteral("3"), QStringLiteral("extra")}});
        const auto &cells = table.cells();
        QCOMPARE(cells.size(), 4);
        QCOMPARE(cells[0].size(), 2);
        QCOMPARE(cells[0][0]->font().weight(), QFont::DemiBold);
        QCOMPARE(cells[2].size(), 1);
        QCOMPARE(cells[3].size(), 3);
        QCOMPARE(cells[3][2]->text(), QStringLiteral("extra"));
        // Each cell, header or body, keeps a minimum width of at least 60.
        for (const auto &row : cells) {
            for (QLabel *cell : row)
                QVERIFY(cell->minimumWidth() >= 60);
        }
    }

    void onlyLiveLinksAct()
    {
        // An empty notes file and an owner-executable script are created inside the workspace so
        // that links can point at them.
        QFile file(m_workspace.filePath(QStringLiteral("notes.md")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QFile script(m_workspace.filePath(QStringLiteral("run.sh")));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho hi\n");
        script.close();
        script.setPermissions(script.permissions() | QFileDevice::ExeOwner);

        // The workspace as a file URL, so the notes and script links point inside it.
        const QString workspaceUrl = QUrl::fromLocalFile(m_workspace.path()).toString();
        const QString text = QStringLiteral("[web](https://example.com/a) [passwd](file:///etc/passwd) "
                                            "[rel](docs/x) [notes](%1/notes.md) [script](%1/run.sh)")
                                 .arg(workspaceUrl);
        MarkdownContentView view(text, {}, m_environment);
        auto *paragraph = qobject_cast<MarkdownTextView *>(view.blockViews().value(0));
        QVERIFY(paragraph);
        const InlineText &inline_ = paragraph->inlineText();
        // Only link texts remain in the shown text; the URLs are gone.
        QCOMPARE(inline_.text, QStringLiteral("web passwd rel notes script"));
        QList<qsizetype> links;
        for (qsizetype i = 0; i < inline_.ranges.size(); ++i) {
            if (inline_.ranges[i].style == InlineRange::Style::Link)
                links << i;
        }
        // Of the five links, three get Link ranges, and the collected indices are range indices as
        // activateLink expects.
        QCOMPARE(links.size(), 3); // web, notes, script; the others are plain text
        QVERIFY(!paragraph->text().contains(QStringLiteral("passwd</a>")));

        for (qsizetype index : links)
            QVERIFY(paragraph->activateLink(index));
        QCOMPARE(m_urls.opened, QList<QUrl> {QUrl(QStringLiteral("https://example.com/a"))});
        // canonicalPath resolves any symlinks in the temporary directory's path, so the expected
        // paths match what the opener records.
        const QString resolved = QDir(m_workspace.path()).canonicalPath();
        QCOMPARE(m_files.opened, QStringList {resolved + QStringLiteral("/notes.md")});
        // A script an agent wrote is shown in the file manager, never started.
        QCOMPARE(m_files.revealed, QStringList {resolved + QStringLiteral("/run.sh")});

        // Clicking through the label's own signal takes the same path.
        Q_EMIT paragraph->linkActivated(QString::number(links[0]));
        QCOMPARE(m_urls.opened.size(), 2);
    }

private:
    // Shared by every test function and removed when the test object is destroyed.
    QTemporaryDir m_workspace;
    RecordingUrlOpener m_urls;
    RecordingFileOpener m_files;
    // Holds delayed tasks until runNext(), which lets the tests check the reset timing without
    // waiting.
    ManualScheduler m_scheduler;
    std::unique_ptr<ChatOpener> m_opener;
    ChatEnvironment m_environment;
};

// Needs a full QApplication because the tests build widgets and use the clipboard.
QTEST_MAIN(TestMarkdownContentView)
#include "tst_MarkdownContentView.moc"

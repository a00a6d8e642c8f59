/*
 * Checks the inline renderer and the link rule with table-driven rows. Each Markdown or mention
 * row is rendered by renderInlineMarkdown, its ranges are turned back into one tagged string by
 * markup, and that string is compared with the expected one. Link rows build a real temporary
 * folder tree of files and symbolic links, then require ChatLinkRule::isLive,
 * ChatLinkRule::resolveForClick and the rendered link range to agree with each row. A seeded
 * random run feeds short strings of marker characters to the renderer and checks that every range
 * stays inside the text. highlightMentions is also checked on its own, on text that is never
 * parsed.
 */
#include "ui/chat/ChatLinkRule.h"
#include "ui/chat/InlineMarkdown.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <numeric>

namespace {

// Maps a range's style to a short tag name. A link's opening tag also carries its target, so one
// row checks both the destination and the label. Mentions use "@" as their tag, which is why
// mention rows read "<@>@Name</@>".
QString tagOf(const InlineRange &range, bool closing)
{
    QString name;
    switch (range.style) {
    case InlineRange::Style::Emphasis:
        name = QStringLiteral("em");
        break;
    case InlineRange::Style::Strong:
        name = QStringLiteral("b");
        break;
    case InlineRange::Style::Strikethrough:
        name = QStringLiteral("s");
        break;
    case InlineRange::Style::Code:
        name = QStringLiteral("code");
        break;
    case InlineRange::Style::Link:
        name = closing ? QStringLiteral("a") : QStringLiteral("a ") + range.target.toString();
        break;
    case InlineRange::Style::Mention:
        name = QStringLiteral("@");
        break;
    }
    return closing ? QStringLiteral("</%1>").arg(name) : QStringLiteral("<%1>").arg(name);
}

// The text with its ranges written as tags, outer ranges opening first and closing last, so
// that one string states the whole result of a rendering.
QString markup(const InlineText &inlineText)
{
    // Indexes into ranges, sorted by earlier start and, at the same start, by longer range, so an
    // enclosing range comes ahead of what it holds. Ranges with equal start and end keep their
    // list order, because stable_sort keeps ties. For "*a **b** c*", rendered as "a b c" with em
    // at 0 length 5 and b at 2 length 1, the order is em, then b.
    QList<qsizetype> order(inlineText.ranges.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const InlineRange &left = inlineText.ranges.at(a);
        const InlineRange &right = inlineText.ranges.at(b);
        if (left.start != right.start)
            return left.start < right.start;
        return left.end() > right.end();
    });
    QString out;
    const QString &text = inlineText.text;
    // Runs one step past the last character so that ranges ending at the end of the text are still
    // closed. At each position, closing tags come before opening ones, so adjacent ranges read
    // "</em><b>". In the example, position 0 opens em, 2 opens b, 3 closes b and 5 closes em,
    // giving "<em>a <b>b</b> c</em>".
    for (qsizetype position = 0; position <= text.size(); ++position) {
        // Closing walks the order backwards, so an inner range closes before the range around it.
        for (auto it = order.crbegin(); it != order.crend(); ++it) {
            if (inlineText.ranges.at(*it).end() == position)
                out += tagOf(inlineText.ranges.at(*it), true);
        }
        for (qsizetype index : order) {
            if (inlineText.ranges.at(index).start == position)
                out += tagOf(inlineText.ranges.at(index), false);
        }
        if (position < text.size())
            out += text.at(position);
    }
    return out;
}

// Builds a QString from a UTF-8 literal; every row uses it so that the Japanese and other
// non-ASCII rows are read as UTF-8.
QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Names that never occur in the Markdown rows, so that "@" plays no part there.
const QStringList kNoMentionNames {QStringLiteral("Nobody")};

} // namespace

class TestInlineMarkdown : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row pairs source text with its markup after rendering. Markers that form a span vanish
    // from the text; markers that do not stay as typed.
    void markdown_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        QTest::newRow("plain") << s("plain text") << s("plain text");
        QTest::newRow("line breaks and spaces kept") << s("one  \ntwo   three") << s("one  \ntwo   three");
        // Either "*" or "_" opens emphasis, and doubling either one gives strong.
        QTest::newRow("emphasis both markers") << s("*a* and _b_") << s("<em>a</em> and <em>b</em>");
        QTest::newRow("strong both markers") << s("**a** and __b__") << s("<b>a</b> and <b>b</b>");
        QTest::newRow("strong inside emphasis") << s("*a **b** c*") << s("<em>a <b>b</b> c</em>");
        QTest::newRow("emphasis inside strong") << s("**a *b* c**") << s("<b>a <em>b</em> c</b>");
        QTest::newRow("triple stars") << s("***both***") << s("<em><b>both</b></em>");
        // Underscores between letters do not emphasise, while stars between characters do (see
        // "2*3*4" below), so identifiers survive.
        QTest::newRow("snake_case stays") << s("call snake_case_name now") << s("call snake_case_name now");
        QTest::newRow("spaced stars stay") << s("a * b * c") << s("a * b * c");
        QTest::newRow("intraword stars emphasise") << s("2*3*4") << s("2<em>3</em>4");
        QTest::newRow("unclosed star") << s("*unclosed") << s("*unclosed");
        // A run of two stars meeting a run of one pairs only one star from each, so the spare
        // opener stays as text.
        QTest::newRow("unbalanced strong") << s("**unbalanced*") << s("*<em>unbalanced</em>");
        QTest::newRow("underscore closer after letter") << s("_open_ed") << s("_open_ed");
        // Reference cases of the emphasis rules.
        QTest::newRow("nested strong in emphasis without spaces")
            << s("*foo**bar**baz*") << s("<em>foo<b>bar</b>baz</em>");
        QTest::newRow("nested double underscores")
            << s("__foo, __bar__, baz__") << s("<b>foo, <b>bar</b>, baz</b>");
        QTest::newRow("punctuation inside") << s("*(**foo**)*") << s("<em>(<b>foo</b>)</em>");
        // The mirror case: one star of the closing pair is used and the other stays after the
        // emphasis.
        QTest::newRow("extra closer") << s("*foo**") << s("<em>foo</em>*");
        QTest::newRow("intraword triple") << s("foo***bar***baz") << s("foo<em><b>bar</b></em>baz");
        QTest::newRow("crossing markers") << s("*foo _bar* baz_") << s("<em>foo _bar</em> baz_");
        QTest::newRow("inner underscores") << s("_foo_bar_baz_") << s("<em>foo_bar_baz</em>");
        // A code span closes only on a backtick run of the same length as its opener. The single
        // backtick before foo finds no single closer, so it stays, and the double run pairs with
        // the later double run.
        QTest::newRow("backtick runs of other lengths") << s("`foo``bar``") << s("`foo<code>bar</code>");
        QTest::newRow("strikethrough") << s("~~gone~~ here") << s("<s>gone</s> here");
        QTest::newRow("single tildes stay") << s("1~3 and 5~7") << s("1~3 and 5~7");
        QTest::newRow("strike around emphasis") << s("~~a *b*~~") << s("<s>a <em>b</em></s>");
        QTest::newRow("code span") << s("run `make`") << s("run <code>make</code>");
        QTest::newRow("code span keeps markers") << s("`*not* _em_`") << s("<code>*not* _em_</code>");
        // A longer fence lets a single backtick sit inside the span, and one space just inside
        // each end is dropped.
        QTest::newRow("double backticks hold one") << s("`` a`b ``") << s("<code>a`b</code>");
        QTest::newRow("unclosed backtick") << s("`open *x*") << s("`open <em>x</em>");
        // Code spans bind before emphasis: the star inside the span cannot close the one before
        // it, so that star stays literal.
        QTest::newRow("code wins over emphasis") << s("*a `b*` c") << s("*a <code>b*</code> c");
        QTest::newRow("a span of two backticks around one")
            << s("`` x ` y `` z") << s("<code>x ` y</code> z");
        // A backslash before punctuation is dropped and the mark kept as text. Before a letter
        // (next row) the backslash stays, and before a newline only the newline is left.
        QTest::newRow("backslash escapes") << s("\\*lit\\* \\_x\\_ \\\\") << s("*lit* _x_ \\");
        QTest::newRow("backslash before letter stays") << s("C:\\path") << s("C:\\path");
        QTest::newRow("backslash line break") << s("a\\\nb") << s("a\nb");
        QTest::newRow("japanese strong") << s("これは**重要**です") << s("これは<b>重要</b>です");
        // Entities and HTML tags are neither decoded nor interpreted; their characters reach the
        // text unchanged.
        QTest::newRow("entity stays") << s("a &amp; b") << s("a &amp; b");
        QTest::newRow("raw html stays") << s("<b>x</b>") << s("<b>x</b>");

        QTest::newRow("link") << s("see [site](https://example.com/a)")
                              << s("see <a https://example.com/a>site</a>");
        // A quoted title after the destination is dropped; only the address becomes the target.
        QTest::newRow("link with title")
            << s("[t](https://example.com \"T\")") << s("<a https://example.com>t</a>");
        QTest::newRow("link destination in angle brackets")
            << s("[t](<https://example.com/x>)") << s("<a https://example.com/x>t</a>");
        QTest::newRow("link with parentheses in target")
            << s("[w](https://e.org/a_(b))") << s("<a https://e.org/a_(b)>w</a>");
        QTest::newRow("strong label")
            << s("[**big** deal](https://e.org)") << s("<a https://e.org><b>big</b> deal</a>");
        QTest::newRow("link inside strong")
            << s("**go [here](https://e.org)**") << s("<b>go <a https://e.org>here</a></b>");
        // A label cannot hold another link: the inner link is kept, and the outer brackets and
        // destination stay as text.
        QTest::newRow("no link in a link")
            << s("[a [b](https://x.org)](https://y.org)") << s("[a <a https://x.org>b</a>](https://y.org)");
        // The star inside the label belongs to the link, so it cannot pair with the star before
        // the bracket.
        QTest::newRow("emphasis cannot cross a link")
            << s("*[a*](https://e.org)") << s("*<a https://e.org>a*</a>");
        QTest::newRow("autolink") << s("<https://example.com/p?q=1>")
                                  << s("<a https://example.com/p?q=1>https://example.com/p?q=1</a>");
        QTest::newRow("email autolink")
            << s("<me@example.com>") << s("<a mailto:me@example.com>me@example.com</a>");
        // An angle bracket that never forms an autolink stays as text without blocking a later
        // one; "<x y>" contains a space and is not an autolink.
        QTest::newRow("autolink after an unclosed bracket")
            << s("a <b <https://e.org/x> c> <x y>") << s("a <b <a https://e.org/x>https://e.org/x</a> c> <x y>");
        // An image is shown as a link to its source, labelled with its description.
        QTest::newRow("image is a link with its description")
            << s("![chart](https://e.org/c.png)") << s("<a https://e.org/c.png>chart</a>");
        // Forms without an inline destination stay as typed: a reference, brackets followed by a
        // space before the parenthesis, and a destination with no closing parenthesis.
        QTest::newRow("reference link stays") << s("[text][ref]") << s("[text][ref]");
        QTest::newRow("dangling bracket") << s("[open and ] close") << s("[open and ] close");
        QTest::newRow("bracket without destination") << s("[x] (https://e.org)") << s("[x] (https://e.org)");
        QTest::newRow("unclosed destination") << s("[x](https://e.org") << s("[x](https://e.org");

        // Links that must not act keep only their label.
        QTest::newRow("javascript link") << s("[x](javascript:alert(1))") << s("x");
        QTest::newRow("relative link") << s("[notes](notes.md)") << s("notes");
        QTest::newRow("ftp link") << s("[f](ftp://host/file)") << s("f");
        // An http address must name a host; with none, the label loses its link.
        QTest::newRow("http without host") << s("[h](http:///path)") << s("h");
        // Refused because these rows pass no workspace folder; the linkRule rows cover file links
        // inside one.
        QTest::newRow("file link without workspace") << s("[f](file:///etc/passwd)") << s("f");
        // An autolink with an unaccepted scheme keeps its address as plain text, without the angle
        // brackets.
        QTest::newRow("custom scheme autolink") << s("<colloquin://open>") << s("colloquin://open");
        QTest::newRow("mailto link") << s("[mail](mailto:a@b.org)") << s("<a mailto:a@b.org>mail</a>");
    }
    // Renders with kNoMentionNames and an empty workspace string, so no file link can be live
    // here.
    void markdown()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(markup(renderInlineMarkdown(text, kNoMentionNames, QString())), expected);
    }

    // Rows give the names known to the chat. With names, only a listed name right after "@" is
    // marked; matching is case-sensitive, prefers the longest name, and letters may follow the
    // name. With an empty list, "@" and everything up to whitespace is marked, punctuation
    // included, while a bare "@" is not.
    void mentions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("expected");

        const QStringList critics {QStringLiteral("Critic"), QStringLiteral("Writer")};
        QTest::newRow("member then punctuation") << s("Hi @Critic!") << critics << s("Hi <@>@Critic</@>!");
        // Each "@" tries the longest listed name first: "@Analyst" takes Analyst, while "@Anatomy"
        // only fits Ana, so "tomy" stays outside the mention.
        QTest::newRow("longest name wins")
            << s("@Analyst and @Anatomy") << QStringList {QStringLiteral("Ana"), QStringLiteral("Analyst")}
            << s("<@>@Analyst</@> and <@>@Ana</@>tomy");
        QTest::newRow("case matters") << s("@critic") << critics << s("@critic");
        QTest::newRow("unknown name") << s("@Editor") << critics << s("@Editor");
        QTest::newRow("no names: word with comma")
            << s("ask @editor, please") << QStringList() << s("ask <@>@editor,</@> please");
        QTest::newRow("no names: inside a word") << s("x@y") << QStringList() << s("x<@>@y</@>");
        QTest::newRow("no names: bare and final") << s("@ hello @") << QStringList() << s("@ hello @");
        QTest::newRow("no names: ideographic space ends")
            << s("@名前\u3000です") << QStringList() << s("<@>@名前</@>\u3000です");
        QTest::newRow("facilitator") << s("@ファシリテーター お願い")
                                     << QStringList {QStringLiteral("ファシリテーター")}
                                     << s("<@>@ファシリテーター</@> お願い");
        // Only the "@" directly before a name starts the mention, so the first of the two stays
        // plain.
        QTest::newRow("double at") << s("@@Critic") << critics << s("@<@>@Critic</@>");
        QTest::newRow("name glued to more letters") << s("x@Criticxyz") << critics << s("x<@>@Critic</@>xyz");
        // An empty entry in the list matches "@" alone wherever no longer name fits.
        QTest::newRow("empty name marks a lone at")
            << s("@x and @Critic") << QStringList {QStringLiteral("Critic"), QString()}
            << s("<@>@</@>x and <@>@Critic</@>");
        // The combining mark after "Ana" belongs to the same character, so a match ending before
        // it is rejected and nothing is marked.
        QTest::newRow("name not cut inside a character")
            << s("@Ana\u0301") << QStringList {QStringLiteral("Ana")} << s("@Ana\u0301");
        QTest::newRow("mention in strong") << s("**@Critic**") << critics << s("<b><@>@Critic</@></b>");
        // Mentions are marked inside code spans as well.
        QTest::newRow("mention in code span")
            << s("`@Critic`") << critics << s("<code><@>@Critic</@></code>");
        // The mention is matched on the text left after the markers are removed. It can therefore
        // run past the end of an emphasis and enclose it in the markup.
        QTest::newRow("mention across emphasis end")
            << s("*@Cri*tic") << critics << s("<@><em>@Cri</em>tic</@>");
        QTest::newRow("markers stay, mention found") << s("**@Critic") << critics << s("**<@>@Critic</@>");
    }
    void mentions()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        QFETCH(QString, expected);
        QCOMPARE(markup(renderInlineMarkdown(text, names, QString())), expected);
    }

    // The user's own messages are plain text with the same highlighting.
    void mentionsOnPlainText()
    {
        // The ranges start empty, so highlightMentions adds only mention ranges and the Markdown
        // markers stay in the text as typed.
        InlineText plain {QStringLiteral("**@Critic** `x`"), {}};
        highlightMentions(plain, {QStringLiteral("Critic")});
        QCOMPARE(markup(plain), QStringLiteral("**<@>@Critic</@>** `x`"));
    }

    // Each row gives a file URL, whether its drawn label carries a link, and the path a click
    // opens. The two verdicts can differ: the symbolic-link and missing-file rows are drawn as
    // links yet open nothing, because only the click check refuses them.
    void linkRule_data()
    {
        QTest::addColumn<QString>("target"); // "{ws}" and "{tmp}" are replaced by the folders
        QTest::addColumn<bool>("liveWhenDrawn");
        QTest::addColumn<QString>("openedPath"); // empty: no action on click

        QTest::newRow("file in workspace") << s("file://{ws}/notes.md") << true << s("{ws}/notes.md");
        QTest::newRow("dot segments that stay inside")
            << s("file://{ws}/sub/../notes.md") << true << s("{ws}/notes.md");
        // Leaving the workspace through "..", whether written plainly or with an encoded slash, is
        // not drawn as a link.
        QTest::newRow("dot-dot out of the workspace") << s("file://{ws}/../secret.txt") << false << QString();
        QTest::newRow("encoded dot-dot") << s("file://{ws}/..%2Fsecret.txt") << false << QString();
        QTest::newRow("symbolic link escaping") << s("file://{ws}/escape") << true << QString();
        QTest::newRow("through a linked folder") << s("file://{ws}/outside/secret.txt") << true << QString();
        QTest::newRow("missing file") << s("file://{ws}/missing.md") << true << QString();
        // "ws-other" begins with the workspace folder's name, so this row expects the check to
        // tell a sibling folder from the workspace itself.
        QTest::newRow("sibling folder with the same prefix")
            << s("file://{tmp}/ws-other/f.txt") << false << QString();
        QTest::newRow("file elsewhere") << s("file://{tmp}/secret.txt") << false << QString();
        // A file URL that names another host is not drawn, while "localhost" (last row) counts as
        // this machine.
        QTest::newRow("file on another host") << s("file://server{ws}/notes.md") << false << QString();
        QTest::newRow("localhost file") << s("file://localhost{ws}/notes.md") << true << s("{ws}/notes.md");
    }
    void linkRule()
    {
        QFETCH(QString, target);
        QFETCH(bool, liveWhenDrawn);
        QFETCH(QString, openedPath);

        // Each row builds its own tree in a new temporary folder: ws with sub, a sibling ws-other,
        // empty files, and two links from inside ws to outside it.
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        // The canonical path is used so that {ws} in expected paths contains no symbolic link and
        // can equal the resolved path a click returns.
        const QString root = QFileInfo(tmp.path()).canonicalFilePath();
        const QString ws = root + QStringLiteral("/ws");
        QVERIFY(QDir().mkpath(ws + QStringLiteral("/sub")));
        QVERIFY(QDir().mkpath(root + QStringLiteral("/ws-other")));
        const QStringList files {ws + QStringLiteral("/notes.md"), root + QStringLiteral("/secret.txt"),
            root + QStringLiteral("/ws-other/f.txt")};
        // Opening each file write-only creates it empty; only its existence matters.
        for (const QString &path : files) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // escape points at a file outside the workspace and outside points at the temporary root,
        // so both reach secret.txt through a path that reads as inside ws.
        QVERIFY(QFile::link(root + QStringLiteral("/secret.txt"), ws + QStringLiteral("/escape")));
        QVERIFY(QFile::link(root, ws + QStringLiteral("/outside")));

        // Substitutes the real folders into a row's text; it is applied to both the target and the
        // expected path.
        auto expand = [&](QString text) {
            return text.replace(QStringLiteral("{ws}"), ws).replace(QStringLiteral("{tmp}"), root);
        };
        const QUrl url(expand(target));
        QCOMPARE(ChatLinkRule::isLive(url, ws), liveWhenDrawn);
        const auto click = ChatLinkRule::resolveForClick(url, ws);
        // An empty openedPath means the click must give no result.
        QCOMPARE(click.has_value(), !openedPath.isEmpty());
        if (click)
            QCOMPARE(click->filePath, expand(openedPath));

        // The same rule decides whether the rendered label carries a link.
        const InlineText rendered = renderInlineMarkdown(
            QStringLiteral("[f](") + url.toString() + QLatin1Char(')'), kNoMentionNames, ws);
        // The URL is put back into link syntax and rendered with ws as the workspace. The label
        // text is "f" either way; only a live target gives it a range.
        QCOMPARE(rendered.text, QStringLiteral("f"));
        QCOMPARE(rendered.ranges.size(), liveWhenDrawn ? 1 : 0);
    }

    // Marker soup: whatever the mix of delimiters, brackets and escapes, rendering finishes
    // (under the sanitizers) with every range non-empty and inside the text.
    void markerSoupStaysConsistent()
    {
        // The alphabet mixes every marker, bracket, escape, the mention sign, a newline and URL
        // pieces with a letter and a space. A fixed seed makes each run feed the same 3000 strings
        // of 0 to 23 characters, and next returns the high 16 bits of the updated state. A failure
        // prints the input text.
        const QString alphabet = QStringLiteral("*_~`[]()!<>\\@ a\n:/");
        quint32 seed = 12345;
        auto next = [&seed]() {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 16;
        };
        for (int round = 0; round < 3000; ++round) {
            QString text;
            const int length = int(next() % 24);
            for (int i = 0; i < length; ++i)
                text += alphabet.at(qsizetype(next() % alphabet.size()));
            // No names, so any "@" word becomes a mention, and a workspace path, so mention and
            // file-link ranges are exercised too.
            const InlineText rendered = renderInlineMarkdown(text, {}, QStringLiteral("/ws"));
            for (const InlineRange &range : rendered.ranges) {
                QVERIFY2(range.start >= 0 && range.length > 0 && range.end() <= rendered.text.size(),
                    qPrintable(text));
            }
        }
    }

    // A web address resolves to the URL itself with no file path; mailto needs an address after
    // the scheme, and javascript is refused.
    void webLinksPassTheClickCheck()
    {
        const auto web
            = ChatLinkRule::resolveForClick(QUrl(QStringLiteral("https://example.com/x")), QString());
        QVERIFY(web);
        QCOMPARE(web->url, QUrl(QStringLiteral("https://example.com/x")));
        QVERIFY(web->filePath.isEmpty());
        QVERIFY(ChatLinkRule::resolveForClick(QUrl(QStringLiteral("mailto:a@b.org")), QString()));
        QVERIFY(!ChatLinkRule::resolveForClick(QUrl(QStringLiteral("mailto:")), QString()));
        QVERIFY(!ChatLinkRule::resolveForClick(QUrl(QStringLiteral("javascript:alert(1)")), QString()));
    }
};

// A GUI-less application is enough, since these tests create no widgets.
QTEST_GUILESS_MAIN(TestInlineMarkdown)
#include "tst_InlineMarkdown.moc"

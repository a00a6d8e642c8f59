/*
 * Tests how MemoryExtractor pulls <memories> blocks of JSON out of a model reply. extract returns
 * the reply text with each recognised block cut out, together with the candidates parsed from
 * those blocks. candidate checks and trims a single JSON entry, and two tables give each category
 * its base importance and its cap. The data-driven extract test runs each reply through extract,
 * then compares the remaining text, and a one-line summary per candidate built by describe, with
 * the expected row.
 */
#include "memory/MemoryExtractor.h"

#include <QJsonObject>
#include <QTest>

namespace {

// "category|content|about" per candidate; "-" for an absent subject.
QStringList describe(const QList<MemoryCandidate> &candidates)
{
    // Each candidate becomes one string, so a whole list compares with a single QCOMPARE. A set
    // aboutAgentId adds an extra entry, and that makes the comparison fail, because the rows
    // expect only the free-text subject to be filled.
    QStringList out;
    for (const MemoryCandidate &candidate : candidates) {
        out.append(candidate.category.rawValue() + QLatin1Char('|') + candidate.content + QLatin1Char('|')
            + candidate.about.value_or(QStringLiteral("-")));
        if (candidate.aboutAgentId)
            out.append(QStringLiteral("unexpected aboutAgentId"));
    }
    return out;
}

QString block(const QString &json)
{
    // Puts each tag on a line of its own, which is the form extract treats as a block; compare the
    // same-line row, which is left alone.
    return QStringLiteral("<memories>\n") + json + QStringLiteral("\n</memories>");
}

const QString kTea = QStringLiteral(R"([{"category":"preference","content":"likes tea","about":"User"}])");

} // namespace

class TestMemoryExtractor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void extract_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("candidates");

        const QStringList tea {QStringLiteral("preference|likes tea|User")};
        // Each row gives the raw reply, the text left after extraction and the expected describe()
        // strings. The block goes away together with one line break next to it, so 'Sure thing.\n'
        // plus a block leaves 'Sure thing.'.
        QTest::newRow("text then a block")
            << QStringLiteral("Sure thing.\n") + block(kTea) << "Sure thing." << tea;
        QTest::newRow("block in the middle keeps the lines around it")
            << QStringLiteral("before\n") + block(kTea) + QStringLiteral("\nafter") << "before\nafter" << tea;
        // Spaces and tabs before the opening tag still count as a block that starts its line.
        QTest::newRow("indented block") << QStringLiteral("ok\n \t") + block(kTea) << "ok" << tea;
        QTest::newRow("only a block") << block(kTea) << "" << tea;
        // An opening tag that follows other text on its line does not start a block, so the reply
        // comes back unchanged and nothing is parsed.
        QTest::newRow("block after text on the same line is not one")
            << QStringLiteral("see <memories>") + kTea + QStringLiteral("</memories>")
            << QStringLiteral("see <memories>") + kTea + QStringLiteral("</memories>") << QStringList();
        // With no block the reply is returned as given: leading and trailing blank lines and
        // spaces are not trimmed.
        QTest::newRow("no block: untouched, blank lines kept") << "\n\n  hello  \n\n"
                                                               << "\n\n  hello  \n\n"
                                                               << QStringList();
        QTest::newRow("tags are case-sensitive")
            << QStringLiteral("x\n<Memories>[]</Memories>") << "x\n<Memories>[]</Memories>" << QStringList();
        // An opening tag with no closing tag stays in the text and yields no candidates.
        QTest::newRow("unclosed block") << QStringLiteral("x\n<memories>\n") + kTea
                                        << QStringLiteral("x\n<memories>\n") + kTea << QStringList();
        // Candidates keep block order, and the text between the blocks stays, so 'a', block, 'b',
        // block reduces to 'a\nb'.
        QTest::newRow("two blocks, first block first")
            << QStringLiteral("a\n") + block(kTea) + QStringLiteral("\nb\n")
                + block(QStringLiteral(R"([{"category":"affinity","content":"Rust","about":"Ren"}])"))
            << "a\nb" << QStringList({tea.first(), QStringLiteral("affinity|Rust|Ren")});
        // A code fence inside the block, with a language word after the backticks, is stripped
        // before the JSON is parsed.
        QTest::newRow("fenced body with a language tag")
            << QStringLiteral("hi\n") + block(QStringLiteral("```json\n") + kTea + QStringLiteral("\n```"))
            << "hi" << tea;
        // A block whose JSON does not parse is still removed from the text.
        QTest::newRow("invalid JSON: removed, nothing parsed")
            << QStringLiteral("hi\n") + block(QStringLiteral("[{")) << "hi" << QStringList();
        // One entry with a non-string value, here null, throws away every entry of the block,
        // including the valid first one; the next row shows the same for a number.
        QTest::newRow("a null value voids the whole block") << QStringLiteral("hi\n")
                + block(QStringLiteral(
                    R"([{"category":"emotion","content":"calm"},{"category":"emotion","content":"x","about":null}])"))
                                                            << "hi" << QStringList();
        QTest::newRow("a number value voids the whole block")
            << block(QStringLiteral(R"([{"category":"emotion","content":"calm","n":1}])")) << ""
            << QStringList();
        // The body must be a JSON array; a single object gives no candidates, though the block is
        // still cut out.
        QTest::newRow("an object, not a list")
            << block(QStringLiteral(R"({"category":"emotion","content":"calm"})")) << "" << QStringList();
        // A memory that quotes the closing tag: the block ends where its JSON does.
        const QString quoted = QStringLiteral(
            R"(<memories>[{"content":"in notes </memories> here","category":"preference"}]</memories>)");
        // The first closing tag sits inside a JSON string, so cutting there gives no valid JSON.
        // The block is taken to end at the later tag, where the array parses.
        QTest::newRow("closing tag inside a JSON string")
            << QStringLiteral("Sure, noted.\n") + quoted + QStringLiteral("\nafter") << "Sure, noted.\nafter"
            << QStringList {QStringLiteral("preference|in notes </memories> here|-")};
        QTest::newRow("quoted tag, then a second block")
            << QStringLiteral("a\n") + quoted + QStringLiteral("\nb\n") + block(kTea) << "a\nb"
            << QStringList({QStringLiteral("preference|in notes </memories> here|-"), tea.first()});
        // When no closing tag gives parseable JSON, the block ends at the first one:
        // '\n<memories>[{</memories>' is removed and ' tail </memories>' joins 'hi' on its line.
        QTest::newRow("no cut parses: the block ends at the first tag")
            << QStringLiteral("hi\n<memories>[{</memories> tail </memories>") << "hi tail </memories>"
            << QStringList();
        // Expected outcome per entry: 'hobby' is not a category. Whitespace-only content and a
        // missing category each drop their entry. A blank 'about' becomes absent ('-'). Content
        // keeps its outer spaces while 'about' is trimmed to 'Ren'. An extra string key is
        // ignored.
        QTest::newRow("bad entries skipped, the rest kept")
            << block(QStringLiteral(
                   R"([{"category":"hobby","content":"chess"},)"
                   R"({"category":"emotion","content":"   "},)"
                   R"({"content":"no category"},)"
                   R"({"category":"emotion","content":" calm ","about":"  "},)"
                   R"({"category":"relationship","content":"trusts","about":" Ren ","x":"y"}])"))
            << ""
            << QStringList({QStringLiteral("emotion| calm |-"), QStringLiteral("relationship|trusts|Ren")});
    }
    void extract()
    {
        QFETCH(QString, reply);
        QFETCH(QString, text);
        QFETCH(QStringList, candidates);
        // extract is static; the result carries the stripped text and the candidates in block
        // order.
        const MemoryExtractor::Extraction result = MemoryExtractor::extract(reply);
        QCOMPARE(result.text, text);
        QCOMPARE(describe(result.candidates), candidates);
    }

    void contentIsCutToTwoHundredCharacters()
    {
        // Two spaces plus 248 letters make 250 characters, and the cut keeps the first 200, so
        // only 198 letters survive.
        const QString content = QStringLiteral("  ") + QString(248, QLatin1Char('x'));
        const auto candidate = MemoryExtractor::candidate(QJsonObject {
            {QStringLiteral("category"), QStringLiteral("emotion")}, {QStringLiteral("content"), content}});
        QVERIFY(candidate);
        QCOMPARE(candidate->content, content.left(200)); // leading spaces count

        // Characters are what the user sees: an emoji with a skin tone is one of them.
        const QString emoji = QStringLiteral("\U0001F44D\U0001F3FD");
        // emoji.size() is the UTF-16 length of one emoji with its modifier, so left(200 *
        // emoji.size()) is exactly 200 whole emojis out of 201. A cut at 200 code units would keep
        // only a quarter of them.
        QString many;
        for (int i = 0; i < 201; ++i)
            many += emoji;
        const auto cut = MemoryExtractor::candidate(QJsonObject {
            {QStringLiteral("category"), QStringLiteral("emotion")}, {QStringLiteral("content"), many}});
        QCOMPARE(cut->content, many.left(200 * emoji.size()));
    }

    void tables()
    {
        // Each category has a fixed base importance, from 0.65 for preferences up to 0.8 for
        // personality.
        QCOMPARE(MemoryExtractor::baseImportance(MemoryCategory::Personality), 0.8);
        QCOMPARE(MemoryExtractor::baseImportance(MemoryCategory::Emotion), 0.75);
        QCOMPARE(MemoryExtractor::baseImportance(MemoryCategory::Relationship), 0.75);
        QCOMPARE(MemoryExtractor::baseImportance(MemoryCategory::Preference), 0.65);
        QCOMPARE(MemoryExtractor::baseImportance(MemoryCategory::Affinity), 0.7);
        // The caps of all five categories add up to 35, with Relationship at 10, so the other four
        // share 25.
        int caps = 0;
        for (const MemoryCategory category : MemoryCategory::allCases())
            caps += MemoryExtractor::categoryCap(category);
        QCOMPARE(caps, 35);
        QCOMPARE(MemoryExtractor::categoryCap(MemoryCategory::Relationship), 10);
    }
};

QTEST_GUILESS_MAIN(TestMemoryExtractor)
#include "tst_MemoryExtractor.moc"

/*
 * Runs the Qt Test suite for ChatExporter, checking its Markdown, HTML and minutes exports. It
 * covers date and name formatting, markup escaping, text condensing and the minutes sections
 * against fixed inputs. Most slots build messages with the helpers below against the fixture
 * session or its first two agents, then compare one exporter result exactly. The goldens compare
 * whole exports byte for byte against stored files. The HTML checks feed markup-breaking strings
 * through each record field and scan the page with markupProblems. main pins the process time zone
 * and locale first, so output can only depend on the ExportContext passed in.
 */
#include "ui/ExportFixture.h"
#include "ui/export/ChatExporter.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

#include <cstdlib>
#include <ctime>

namespace {

using Lookup = ChatExporter::AgentLookup;

// Builds an ExportContext from a locale name and an IANA zone id. Its third member is a fixed UTC
// instant, so rows that vary only locale and zone differ in nothing else.
ExportContext context(const char *locale, const char *zone)
{
    return {QLocale(QString::fromLatin1(locale)), QTimeZone(zone),
        QDateTime(QDate(2025, 3, 5), QTime(1, 2, 3), QTimeZone::utc())};
}

// Makes a message with id "M" and no reactions. By default it is stamped 2025-03-04T05:00:00Z, so
// timing only varies where a test passes its own createdAt.
Message said(MessageRole role, const QString &content, std::optional<QString> agentId = {},
    const QString &createdAt = QStringLiteral("2025-03-04T05:00:00Z"))
{
    return ExportFixture::message(QStringLiteral("M"), role, std::move(agentId), content, createdAt);
}

// Adds `count` reactions from the user (no agent id), all with the same emoji. Score and
// reaction-count tests use this to raise a message's weight without changing its text.
Message withReactions(Message message, int count)
{
    for (int i = 0; i < count; ++i)
        message.reactions.append(ExportFixture::reaction(message.id, std::nullopt, QStringLiteral("👍")));
    return message;
}

// Takes the fixture session and drops its last agent. The returned session holds the two agents
// whose ids appear below.
Session twoAgents()
{
    Session session = ExportFixture::session();
    session.agents.removeLast();
    return session; // さくら (AGENT-SAKURA) and Critic (AGENT-CRITIC)
}

const QString kSakura = QStringLiteral("AGENT-SAKURA");
const QString kCritic = QStringLiteral("AGENT-CRITIC");

// The first line where two documents part, for a readable failure.
QByteArray firstDifference(const QByteArray &actual, const QByteArray &expected)
{
    const QList<QByteArray> a = actual.split('\n');
    const QList<QByteArray> e = expected.split('\n');
    for (qsizetype i = 0; i < std::max(a.size(), e.size()); ++i) {
        const QByteArray left = a.value(i, "<none>");
        const QByteArray right = e.value(i, "<none>");
        if (left != right)
            return "line " + QByteArray::number(i + 1) + "\n  actual:   " + left + "\n  expected: " + right;
    }
    // Reached only when every split line matches but the arrays differ. With '\n' splitting, the
    // remaining difference is in line endings such as '\r'.
    return "same lines (line ends differ)";
}

// Reads a page as tags and text and reports anything beyond the page's own vocabulary: an
// element or attribute name it does not use, a style attribute outside an avatar, a malformed
// tag, or a raw "<" or ">" in text. Empty when the page is clean.
QString markupProblems(const QString &page)
{
    // Every element name the exporter's page may contain. The leading "!DOCTYPE" matches as a name
    // because the tag pattern allows '!'.
    static const QSet<QString> elements {QStringLiteral("!DOCTYPE"), QStringLiteral("html"),
        QStringLiteral("head"), QStringLiteral("meta"), QStringLiteral("title"), QStringLiteral("style"),
        QStringLiteral("body"), QStringLiteral("div"), QStringLiteral("header"), QStringLiteral("h1"),
        QStringLiteral("span"), QStringLiteral("strong"), QStringLiteral("br"), QStringLiteral("code"),
        QStringLiteral("footer"), QStringLiteral("p")};
    static const QSet<QString> attributes {QStringLiteral("lang"), QStringLiteral("charset"),
        QStringLiteral("name"), QStringLiteral("content"), QStringLiteral("class"), QStringLiteral("style"),
        QStringLiteral("title")};
    // Captures an optional '/', the name, a run of double-quoted attributes whose values hold no
    // quote or angle bracket, and one trailing bare word. Anything else at a '<', such as an
    // unquoted or single-quoted attribute, fails the match and is reported as malformed.
    static const QRegularExpression tag(
        QStringLiteral("^<(/?)([!A-Za-z0-9]+)((?:\\s+[a-z-]+=\"[^\"<>]*\")*)\\s*(\\w*)>"));
    static const QRegularExpression attribute(QStringLiteral("([a-z-]+)=\"([^\"]*)\""));

    // Walks the page one character at a time outside tags. Entities like "&lt;" pass untouched,
    // because only '<' and '>' matter here.
    qsizetype i = 0;
    while (i < page.size()) {
        const QChar c = page.at(i);
        // A '>' reached in text means something closed a tag that this scanner never opened.
        // Inside escaped output it should only appear as "&gt;".
        if (c == QLatin1Char('>'))
            return QStringLiteral("raw '>' at ") + QString::number(i);
        if (c != QLatin1Char('<')) {
            ++i;
            continue;
        }
        const QRegularExpressionMatch match = tag.match(QStringView(page).mid(i));
        if (!match.hasMatch())
            return QStringLiteral("malformed tag at ") + page.mid(i, 40);
        const QString name = match.captured(2);
        const QString rest = match.captured(4);
        // A trailing bare word is accepted only as "html" after "!DOCTYPE". Any other bare word,
        // such as an unquoted attribute, is reported as part of the element.
        if (!elements.contains(name)
            || (!rest.isEmpty() && !(name == QLatin1String("!DOCTYPE") && rest == QLatin1String("html"))))
            return QStringLiteral("element ") + name + rest;
        for (auto it = attribute.globalMatch(match.captured(3)); it.hasNext();) {
            const QRegularExpressionMatch a = it.next();
            if (!attributes.contains(a.captured(1)))
                return QStringLiteral("attribute ") + a.captured(1);
            // A style attribute is accepted only when the same tag's attribute run also contains
            // class="avatar". Its value must be exactly one six-digit lowercase hex background
            // colour.
            if (a.captured(1) == QLatin1String("style")
                && !match.captured(3).contains(QLatin1String("class=\"avatar\"")))
                return QStringLiteral("style outside an avatar");
            if (a.captured(1) == QLatin1String("style")
                && !QRegularExpression(QStringLiteral("^background: #[0-9a-f]{6};$"))
                        .match(a.captured(2))
                        .hasMatch())
                return QStringLiteral("avatar style ") + a.captured(2);
        }
        // Moves past the whole matched tag so its attribute text is not rescanned as body text.
        i += match.capturedLength(0);
        // The style sheet is the page's own text; skip it whole.
        if (name == QLatin1String("style") && match.captured(1).isEmpty()) {
            const qsizetype end = page.indexOf(QLatin1String("</style>"), i);
            // The text between the opening style tag and the next "</style>" must equal the
            // exporter's own sheet. An injected "</style>" ends the block early and shows up as a
            // changed sheet.
            if (end < 0 || page.mid(i, end - i) != ChatExporter::htmlStyleSheet())
                return QStringLiteral("style sheet changed");
            // Resumes at "</style>" rather than past it, so the closing tag is itself parsed and
            // checked on the next pass.
            i = end;
        }
    }
    // An empty string signals that no problem was found.
    return {};
}

} // namespace

// Qt Test runs each private slot as a test. A slot named X_data supplies the rows that X fetches
// with QFETCH, once per row.
class TestChatExporter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One row per export format, each naming the stored golden file its full output must equal.
    void goldens_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("file");
        QTest::newRow("markdown") << int(ExportFormat::Markdown) << QStringLiteral("conversation.md");
        QTest::newRow("html") << int(ExportFormat::Html) << QStringLiteral("conversation.html");
        QTest::newRow("minutes") << int(ExportFormat::Minutes) << QStringLiteral("minutes.md");
    }
    // The system runs in UTC with the C locale (see main): a writer reading either breaks these.
    void goldens()
    {
        QFETCH(int, format);
        QFETCH(QString, file);
        const QByteArray expected = ExportFixture::golden(file);
        // An empty golden means the file could not be loaded. Failing here keeps an empty export
        // from passing against it.
        QVERIFY(!expected.isEmpty());
        const QByteArray actual = ChatExporter::generate(ExportFixture::session(), ExportFixture::messages(),
            ExportFormat::Value(format), ExportFixture::context())
                                      .toUtf8();
        // Compares the UTF-8 bytes rather than the QStrings, and on mismatch reports only the
        // first differing line instead of two whole documents.
        if (actual != expected)
            QFAIL(firstDifference(actual, expected).constData());
    }

    // Checks the raw values of all formats in declaration order, and that lookup from a raw value
    // is case-sensitive: "HTML" yields nothing.
    void formats()
    {
        QStringList raw;
        for (const ExportFormat format : ExportFormat::allCases())
            raw << format.rawValue();
        QCOMPARE(raw, QStringList({"markdown", "html", "minutes"}));
        QCOMPARE(ExportFormat::fromRawValue(QStringLiteral("html")),
            std::optional<ExportFormat>(ExportFormat::Html));
        QVERIFY(!ExportFormat::fromRawValue(QStringLiteral("HTML")));
        QCOMPARE(ExportFormat(ExportFormat::Minutes).descriptionText(),
            QStringLiteral("構造化された議事録形式でエクスポートします。議論の要約、決定事項、参加者の立場を"
                           "まとめます。"));
    }

    void dates_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("sessionDate");
        QTest::addColumn<QString>("time");
        // Each Tokyo row expects the same session-date text. Tokyo is UTC+9, so 05:06:07Z is 14:06
        // local.
        const QString japanese = QStringLiteral("2025年3月4日 14:06");
        QTest::newRow("ja internet form") << "ja_JP"
                                          << "Asia/Tokyo"
                                          << "2025-03-04T05:06:07Z" << japanese << "14:06";
        QTest::newRow("ja fraction") << "ja_JP"
                                     << "Asia/Tokyo"
                                     << "2025-03-04T05:06:07.123Z" << japanese << "14:06";
        // 00:06:07 at -05:00 is 05:06:07Z, so the offset is applied before converting to Tokyo and
        // the result matches the Z rows.
        QTest::newRow("ja offset") << "ja_JP"
                                   << "Asia/Tokyo"
                                   << "2025-03-04T00:06:07-05:00" << japanese << "14:06";
        // The session's stored default: UTC, read for the date line only.
        QTest::newRow("ja sqlite form") << "ja_JP"
                                        << "Asia/Tokyo"
                                        << "2025-03-04 05:06:07" << japanese << "2025-03-04 05:06:07";
        // 15:30Z plus nine hours crosses midnight and the year. The date line reads 2026-01-01
        // 0:30, while the time column is zero-padded to 00:30.
        QTest::newRow("ja next day in zone") << "ja_JP"
                                             << "Asia/Tokyo"
                                             << "2025-12-31T15:30:00Z"
                                             << "2026年1月1日 0:30"
                                             << "00:30";
        // The time column stays 24-hour even for en_US; only the session date follows the locale's
        // 12-hour form.
        QTest::newRow("en no weekday") << "en_US"
                                       << "Asia/Tokyo"
                                       << "2025-03-04T05:06:07Z"
                                       << "March 4, 2025 2:06 PM"
                                       << "14:06";
        // On 2025-03-04 New York is still on standard time (UTC−5), so 05:06Z is 00:06 that same
        // day.
        QTest::newRow("en other zone") << "en_US"
                                       << "America/New_York"
                                       << "2025-03-04T05:06:07Z"
                                       << "March 4, 2025 12:06 AM"
                                       << "00:06";
        // Berlin is UTC+1 in March, giving 06:06. The German date form has no weekday, matching
        // the other rows.
        QTest::newRow("de no weekday") << "de_DE"
                                       << "Europe/Berlin"
                                       << "2025-03-04T05:06:07Z"
                                       << "4. März 2025 06:06"
                                       << "06:06";
        // An ISO string without Z or an offset is not guessed to be UTC or local time. Both
        // functions return it unchanged.
        QTest::newRow("zone-less is no date") << "ja_JP"
                                              << "Asia/Tokyo"
                                              << "2025-03-04T05:06:07"
                                              << "2025-03-04T05:06:07"
                                              << "2025-03-04T05:06:07";
        // Text that is not a date at all passes through both functions as it stands.
        QTest::newRow("garbage") << "ja_JP"
                                 << "Asia/Tokyo"
                                 << "昨日"
                                 << "昨日"
                                 << "昨日";
        // An empty stored value yields empty output from both functions.
        QTest::newRow("empty") << "ja_JP"
                               << "Asia/Tokyo"
                               << ""
                               << ""
                               << "";
    }
    void dates()
    {
        QFETCH(QString, locale);
        QFETCH(QString, zone);
        QFETCH(QString, stored);
        QFETCH(QString, sessionDate);
        QFETCH(QString, time);
        // qPrintable turns the QString columns into the char pointers the context helper takes.
        // Each pointer lives only until the end of this full expression.
        const ExportContext where = context(qPrintable(locale), qPrintable(zone));
        // The session date takes the SQLite "YYYY-MM-DD HH:MM:SS" form as UTC (the "ja sqlite
        // form" row), while formatTime returns that same form unchanged.
        QCOMPARE(ChatExporter::formatSessionDate(stored, where), sessionDate);
        QCOMPARE(ChatExporter::formatTime(stored, where), time);
    }

    void names()
    {
        // Builds the id-to-agent lookup from the two remaining agents. Every name check below
        // resolves against it.
        const Lookup agents = ChatExporter::agentsById(twoAgents().agents);
        // The User role names the speaker "User" even when an agent id is set, so the id is
        // ignored for user messages.
        QCOMPARE(
            ChatExporter::speakerName(said(MessageRole::User, {}, kSakura), agents), QStringLiteral("User"));
        QCOMPARE(ChatExporter::speakerName(said(MessageRole::System, {}), agents), QStringLiteral("System"));
        // An agent message without an id falls back to "Unknown".
        QCOMPARE(ChatExporter::speakerName(said(MessageRole::Agent, {}), agents), QStringLiteral("Unknown"));
        QCOMPARE(ChatExporter::speakerName(said(MessageRole::Autonomous, {}, kCritic), agents),
            QStringLiteral("Critic"));
        // An id absent from the lookup, such as an agent no longer in the session, is shown as the
        // raw id rather than "Unknown".
        QCOMPARE(ChatExporter::speakerName(said(MessageRole::Agent, {}, QStringLiteral("LEFT")), agents),
            QStringLiteral("LEFT"));
        // A reaction with no agent id comes from the person using the app and reads "You".
        QCOMPARE(ChatExporter::reactorName(ExportFixture::reaction({}, std::nullopt, {}), agents),
            QStringLiteral("You"));
        QCOMPARE(ChatExporter::reactorName(ExportFixture::reaction({}, kSakura, {}), agents),
            QStringLiteral("さくら"));
        // Unlike speakerName, an unresolved reactor id reads "Unknown" instead of the raw id.
        QCOMPARE(ChatExporter::reactorName(ExportFixture::reaction({}, kSakura, {}), {}),
            QStringLiteral("Unknown"));
    }

    void reactionLine()
    {
        // Five reactions fall into four emoji groups. The two thumbs-up reactions merge into one
        // entry that shows "x2" and both reactors in the order they were given.
        const Lookup agents = ChatExporter::agentsById(twoAgents().agents);
        // Code point order, not UTF-16 order: U+FF01 sorts before the emoji, "✅" (U+2705) first.
        const QList<Reaction> reactions {ExportFixture::reaction({}, std::nullopt, QStringLiteral("👍")),
            ExportFixture::reaction({}, kSakura, QStringLiteral("👍")),
            ExportFixture::reaction({}, kCritic, QStringLiteral("🔥")),
            ExportFixture::reaction({}, kCritic, QStringLiteral("！")),
            ExportFixture::reaction({}, kSakura, QStringLiteral("✅"))};
        // Groups are joined by two spaces. A single reaction shows no count, only the reactor name
        // in parentheses.
        QCOMPARE(ChatExporter::markdownReactionLine(reactions, agents),
            QStringLiteral("✅ (さくら)  ！ (Critic)  👍 x2 (You, さくら)  🔥 (Critic)"));
    }

    // A default-constructed Session with only a title and an unparseable createdAt. This pins down
    // every placeholder text and default label the exporters emit.
    void wholeDocuments_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("expected");
        // With no messages the Markdown export ends at the rule under the header. The unparseable
        // date "raw" is printed as it stands.
        QTest::newRow("markdown without agents or messages")
            << int(ExportFormat::Markdown)
            << QStringLiteral("# T\n\n- **日時**: raw\n- **セッションタイプ**: 日常会話\n- **会話スタイル**: "
                              "普通\n\n---\n");
        // In the empty minutes, each section shows its placeholder. The positions section is
        // empty, which leaves a blank line between its heading and the statistics. The statistics
        // still list a zero total, zero User messages and zero reactions.
        QTest::newRow("minutes without agents or messages")
            << int(ExportFormat::Minutes)
            << QStringLiteral(
                   "# 議事録: T\n\n## 基本情報\n\n- **日時**: raw\n- **セッションタイプ**: 日常会話\n"
                   "- **会話スタイル**: 普通\n\n## 議題・テーマ\n\nテーマを決めず気軽に雑談\n\n## "
                   "議論の概要\n\n"
                   "(議論はまだ行われていません)\n\n## 主な発言\n\n(該当する発言なし)\n\n## "
                   "決定事項・結論\n\n"
                   "(明示的な決定事項は抽出されませんでした)\n\n## 参加者の立場・意見まとめ\n\n\n## 統計\n\n"
                   "- **総メッセージ数**: 0\n- **User**: 0件\n- **リアクション数**: 0件");
    }
    void wholeDocuments()
    {
        QFETCH(int, format);
        QFETCH(QString, expected);
        Session session;
        session.title = QStringLiteral("T");
        session.createdAt = QStringLiteral("raw");
        // Casting the int column back through ExportFormat::Value chooses the generator, as in the
        // goldens.
        QCOMPARE(ChatExporter::generate(session, {}, ExportFormat::Value(format), ExportFixture::context()),
            expected);
    }

    void htmlWithoutAgents()
    {
        Session session;
        const QString page = ChatExporter::html(session, {}, ExportFixture::context());
        // With no agents, the participants line keeps its label, a trailing space and the indented
        // closing div. Any change to that whitespace fails this check.
        QVERIFY(page.contains(QStringLiteral("<strong>参加者:</strong> \n    </div>")));
        QVERIFY(page.contains(QStringLiteral("<p>メッセージ数: 0</p>")));
    }

    void escapeHTML_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        // All five characters are replaced, including the single quote as a numeric entity.
        QTest::newRow("all five") << "a & b < c > d \" e ' f"
                                  << "a &amp; b &lt; c &gt; d &quot; e &#39; f";
        // Input is never scanned for existing entities. The '&' of "&lt;" is escaped like any
        // other character.
        QTest::newRow("entity is escaped again") << "&lt;"
                                                 << "&amp;lt;";
        QTest::newRow("nothing to do") << "日本語 text"
                                       << "日本語 text";
    }
    void escapeHTML()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(ChatExporter::escapeHTML(text), escaped);
    }

    // Each row gives raw content and the exact bubble HTML. Escaping happens before bold and code
    // are recognised, so typed tags become text while ** and backticks still apply.
    void bubbleContent_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("html");
        QTest::newRow("bold") << "a **b** c"
                              << "a <strong>b</strong> c";
        // Bold pairs match the shortest span, so two bold words stay two separate strong elements.
        QTest::newRow("shortest bold") << "**a** and **b**"
                                       << "<strong>a</strong> and <strong>b</strong>";
        QTest::newRow("lone pair stays") << "2 ** 3"
                                         << "2 ** 3";
        // Four asterisks would make an empty bold span, which is left as literal text.
        QTest::newRow("empty bold stays") << "****"
                                          << "****";
        // Bold must close on the same line. A newline becomes "<br>" followed by the newline
        // itself.
        QTest::newRow("bold never spans lines") << "**a\nb**"
                                                << "**a<br>\nb**";
        // U+2028 also blocks bold. It is not turned into a br tag.
        QTest::newRow("bold never spans a line separator")
            << QStringLiteral("**a\u2028b**") << QStringLiteral("**a\u2028b**");
        // Code content is escaped too, so "<" inside backticks becomes "&lt;".
        QTest::newRow("code") << "use `x < y`"
                              << "use <code>x &lt; y</code>";
        // Unlike bold, a code span may cross a newline; the newline inside still becomes "<br>".
        QTest::newRow("code spans lines") << "`a\nb`"
                                          << "<code>a<br>\nb</code>";
        QTest::newRow("single backtick stays") << "it`s"
                                               << "it`s";
        QTest::newRow("typed markup is text") << "<b>**x**</b>"
                                              << "&lt;b&gt;<strong>x</strong>&lt;/b&gt;";
        QTest::newRow("two lines") << "a\nb"
                                   << "a<br>\nb";
        // Markdown link syntax is not turned into an anchor; the text goes through unchanged.
        QTest::newRow("link stays text") << "[a](https://x.y)"
                                         << "[a](https://x.y)";
    }
    void bubbleContent()
    {
        QFETCH(QString, content);
        QFETCH(QString, html);
        QCOMPARE(ChatExporter::formatBubbleContent(content), html);
    }

    void hostileRecords_data()
    {
        QTest::addColumn<QString>("field");
        // One row per record field that reaches the page. Each row tries all four strings below in
        // that field alone.
        const QStringList fields {"title", "session date", "agent name", "reactor name", "message time",
            "content", "emoji", "left author"};
        for (const QString &field : fields)
            QTest::newRow(qPrintable(field)) << field;
    }
    // Whatever a record holds, the page holds only its own elements and attributes.
    void hostileRecords()
    {
        QFETCH(QString, field);
        // The strings close an attribute, open new elements or end the style block early.
        // markupProblems reports any of these as an unknown element or attribute, a raw '>', a
        // malformed tag or a changed sheet.
        const QStringList attacks {QStringLiteral("<script>alert('x')</script>"),
            QStringLiteral("\"><img src=x onerror=alert(1)>"),
            QStringLiteral("'><a href='javascript:x'>y</a>"),
            QStringLiteral("</style><link rel=stylesheet href=https://evil.example/x.css>")};
        for (const QString &attack : attacks) {
            // Fresh session and messages on each pass, so only the one field under test differs
            // from the base case.
            Session session = twoAgents();
            QList<Message> messages {said(MessageRole::User, QStringLiteral("hi")),
                said(MessageRole::Agent, QStringLiteral("**ok** `c` https://example.com"), kSakura)};
            // The Critic reacts to the agent message, so renaming agent 1 exercises the
            // reactor-name path in the page.
            messages[1].reactions = {ExportFixture::reaction({}, kCritic, QStringLiteral("👍"))};
            // "left author" falls to the last branch: the string becomes the message's agent id.
            // Since the id is not in the lookup, speakerName prints the string itself.
            if (field == QLatin1String("title"))
                session.title = attack;
            else if (field == QLatin1String("session date"))
                session.createdAt = attack;
            else if (field == QLatin1String("agent name"))
                session.agents[0].name = attack;
            else if (field == QLatin1String("reactor name"))
                session.agents[1].name = attack;
            else if (field == QLatin1String("message time"))
                messages[1].createdAt = attack;
            else if (field == QLatin1String("content"))
                messages[1].content
                    = attack + QStringLiteral(" **") + attack + QStringLiteral("** `") + attack + u'`';
            else if (field == QLatin1String("emoji"))
                messages[1].reactions[0].emoji = attack;
            else
                messages[1].agentId = attack;
            // Renders the whole page, and the scan stops at the first unexpected tag, attribute or
            // character.
            const QString page = ChatExporter::html(session, messages, ExportFixture::context());
            const QString problem = markupProblems(page);
            if (!problem.isEmpty())
                QFAIL(qPrintable(attack + QStringLiteral(": ") + problem));
        }
    }

    void condense_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("condensed");
        // Each line is trimmed and blank lines dropped, then the rest are joined with single
        // spaces. Spaces inside a line stay as they are.
        QTest::newRow("lines joined, blanks dropped") << "  a\n\n  b \t\n\nc  " << 100 << "a b c";
        QTest::newRow("windows line ends") << "a\r\nb\r\n" << 100 << "a b";
        // U+2028, U+2029, U+0085, vertical tab and form feed all split lines, just as '\n' does.
        QTest::newRow("every line break")
            << QStringLiteral("a\u2028b\u2029c\u0085d\u000Be\u000Cf") << 100 << "a b c d e f";
        QTest::newRow("ideographic space trimmed per line")
            << QStringLiteral("\u3000あ\u3000\n\u3000い") << 100 << "あ い";
        QTest::newRow("inner spaces kept") << "a  b" << 100 << "a  b";
        QTest::newRow("exactly the limit") << QString(100, u'x') << 100 << QString(100, u'x');
        // The limit counts characters: 101 characters become the first 100 plus "...". At exactly
        // 100 nothing is added.
        QTest::newRow("one over the limit") << QString(101, u'x') << 100 << QString(100, u'x') + "...";
        // The limit counts user-perceived characters. The skin-toned thumb and the joined family
        // emoji are one each, so a limit of 2 keeps both whole and cuts only "あ".
        QTest::newRow("emoji count as one") << QStringLiteral("👍🏽👨‍👩‍👧あ") << 2
                                            << QStringLiteral("👍🏽👨‍👩‍👧...");
        // Text made only of spaces and line breaks condenses to the empty string, with no
        // ellipsis.
        QTest::newRow("blank") << " \n\u3000\n" << 10 << "";
    }
    void condense()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, condensed);
        QCOMPARE(ChatExporter::condense(text, limit), condensed);
    }

    void agenda_data()
    {
        QTest::addColumn<QList<Message>>("messages");
        QTest::addColumn<QString>("agenda");
        // 199 "あ" plus one skin-toned thumb makes 200 characters, even though the thumb takes four
        // UTF-16 units.
        const QString two = QString(199, QChar(u'あ')) + QStringLiteral("👍🏽");
        // Without any user message the agenda falls back to the fixture session's purpose text.
        QTest::newRow("no user message: the purpose")
            << QList<Message> {said(MessageRole::Agent, QStringLiteral("x"))}
            << QStringLiteral("コードの品質や設計をレビュー");
        // The first user message wins, and only its two ends are trimmed, including U+3000. Its
        // inner newline stays, unlike condense.
        QTest::newRow("first user message, trimmed, lines kept") << QList<Message> {
            said(MessageRole::System, QStringLiteral("s")),
            said(MessageRole::User, QStringLiteral("\u3000 a\nb \n")),
            said(MessageRole::User, QStringLiteral("later"))} << QStringLiteral("a\nb");
        QTest::newRow("200 characters unchanged") << QList<Message> {said(MessageRole::User, two)} << two;
        // One character past 200 cuts back to the 200 and appends "...".
        QTest::newRow("201 characters cut")
            << QList<Message> {said(MessageRole::User, two + QStringLiteral("x"))}
            << two + QStringLiteral("...");
    }
    void agenda()
    {
        QFETCH(QList<Message>, messages);
        QFETCH(QString, agenda);
        QCOMPARE(ChatExporter::agenda(messages, ExportFixture::session()), agenda);
    }

    // Up to three non-system messages are listed one per line, each condensed to 100 characters.
    // From four on, the list is split into three phases. The rows fit the first two phases taking
    // count/3 messages and the last taking the rest: 4 gives 1, 1, 2 and 7 gives 2, 2, 3. Each
    // phase lists its speakers in code point order, so "LEFT, User, さくら".
    void discussionSummary_data()
    {
        QTest::addColumn<QList<Message>>("messages");
        QTest::addColumn<QString>("summary");
        const Message system = said(MessageRole::System, QStringLiteral("joined"));
        QTest::newRow("none") << QList<Message> {} << "(議論はまだ行われていません)";
        // System messages never count, so a system-only list is treated as no discussion.
        QTest::newRow("system only") << QList<Message> {system} << "(議論はまだ行われていません)";
        QTest::newRow("three: short list without system")
            << QList<Message> {said(MessageRole::User, QStringLiteral("a\nb")), system,
                   said(MessageRole::Agent, QStringLiteral("c"), kSakura),
                   said(MessageRole::Autonomous, QString(101, u'z'), kCritic)}
            << QStringLiteral("- **User**: a b\n- **さくら**: c\n- **Critic**: ") + QString(100, u'z')
                + QStringLiteral("...");
        // Four: 1, 1 and 2 messages; among equal scores the earliest leads its phase.
        QTest::newRow("four in three phases")
            << QList<Message> {said(MessageRole::User, QStringLiteral("u")),
                   said(MessageRole::Agent, QStringLiteral("s"), kSakura),
                   said(MessageRole::Agent, QStringLiteral("c1"), kCritic),
                   said(MessageRole::User, QStringLiteral("u2"))}
            << QStringLiteral("### 序盤\n- 発言者: User\n- 主な話題: User — u\n\n### 中盤\n- 発言者: "
                              "さくら\n- 主な話題: さくら — s\n\n"
                              "### 終盤\n- 発言者: Critic, User\n- 主な話題: Critic — c1");
        // Seven: 2, 2 and 3; a reaction outweighs ten characters; lengths count up to 200.
        QTest::newRow("seven in three phases")
            << QList<Message> {said(MessageRole::User, QStringLiteral("0123456789")),
                   withReactions(said(MessageRole::Agent, QStringLiteral("x"), kSakura), 1),
                   said(MessageRole::Agent, QString(250, u'l'), kCritic),
                   said(MessageRole::User, QString(200, u'm') + u'!'),
                   said(MessageRole::Agent, QStringLiteral("z"), QStringLiteral("LEFT")),
                   said(MessageRole::User, QStringLiteral("y")),
                   said(MessageRole::Agent, QStringLiteral("w"), kSakura)}
            << QStringLiteral("### 序盤\n- 発言者: User, さくら\n- 主な話題: さくら — x\n\n### 中盤\n- "
                              "発言者: Critic, User\n"
                              "- 主な話題: Critic — ")
                + QString(120, u'l')
                + QStringLiteral("...\n\n### 終盤\n- 発言者: LEFT, User, さくら\n- 主な話題: LEFT — z");
    }
    // In the seven-message row the Critic's 250 and the User's 201 characters both cap at 200.
    // They tie, so the earlier Critic message leads the middle phase, and its topic is cut to 120
    // characters.
    void discussionSummary()
    {
        QFETCH(QList<Message>, messages);
        QFETCH(QString, summary);
        QCOMPARE(
            ChatExporter::discussionSummary(messages, ChatExporter::agentsById(twoAgents().agents)), summary);
    }

    void keyStatements()
    {
        // Thirty "あ" plus one digit makes 31 characters, above the length the 29-character message
        // fails to reach.
        const QString thirty = QString(30, QChar(u'あ'));
        // The first message trims to 29 "x" characters and is never chosen. The 300-character
        // system message is left out because of its role, not its length.
        QList<Message> messages {
            said(MessageRole::User,
                QStringLiteral("\u3000") + QString(29, QChar(u'x')) + QStringLiteral("\n ")),
            said(MessageRole::System, QString(300, u's')),
            said(MessageRole::User, thirty + QStringLiteral("1")),
            said(MessageRole::Agent, thirty + QStringLiteral("2"), kSakura),
            withReactions(said(MessageRole::Agent, QString(400, u'r'), kCritic), 1)};
        // Eight user messages of 40 to 47 characters. Together with the Critic they outnumber the
        // eight-line cap.
        for (int i = 0; i < 8; ++i)
            messages.append(said(MessageRole::User, QString(40 + i, u'n')));
        const QStringList lines
            = ChatExporter::keyStatements(messages, ChatExporter::agentsById(twoAgents().agents));
        // 20 + 300 first; then the eight longer ones by length; the two 31-character ones tie and
        // would follow in time order, but only eight are kept; 29 trimmed characters never count.
        QCOMPARE(lines.size(), 8);
        // The reacted Critic message ranks first. Its text is cut to 150 characters plus "...",
        // followed by its emoji in brackets.
        QCOMPARE(
            lines.first(), QStringLiteral("- **Critic**: ") + QString(150, u'r') + QStringLiteral("... [👍]"));
        QCOMPARE(lines.at(1), QStringLiteral("- **User**: ") + QString(47, u'n'));
        QCOMPARE(lines.last(), QStringLiteral("- **User**: ") + QString(41, u'n'));

        // The first four messages leave only the two 31-character statements. Their scores tie, so
        // they come out in time order.
        const QStringList tie
            = ChatExporter::keyStatements(messages.mid(0, 4), ChatExporter::agentsById(twoAgents().agents));
        QCOMPARE(tie,
            QStringList({QStringLiteral("- **User**: ") + thirty + QStringLiteral("1"),
                QStringLiteral("- **さくら**: ") + thirty + QStringLiteral("2")}));
    }

    void decisions_data()
    {
        QTest::addColumn<QList<Message>>("messages");
        QTest::addColumn<QString>("decisions");
        // Every filler message contains the keyword 合意 and comes from さくら, so each one inside the
        // window qualifies.
        auto filler = [](int count) {
            QList<Message> list;
            for (int i = 0; i < count; ++i)
                list.append(said(MessageRole::Agent, QStringLiteral("合意 %1").arg(i), kSakura));
            return list;
        };
        auto plain = [](int count) {
            QList<Message> list;
            for (int i = 0; i < count; ++i)
                list.append(said(MessageRole::User, QStringLiteral("p%1").arg(i)));
            return list;
        };
        // The rows fit a window of the last max(3, count/4) messages: 10 gives 3, 20 and 23 give
        // 5. Qualifying messages are listed oldest first.
        QTest::newRow("none") << QList<Message> {} << "(明示的な決定事項は抽出されませんでした)";
        QTest::newRow("two: both") << filler(2) << "- **さくら**: 合意 0\n- **さくら**: 合意 1";
        QTest::newRow("ten: last three")
            << filler(10) << "- **さくら**: 合意 7\n- **さくら**: 合意 8\n- **さくら**: 合意 9";
        QTest::newRow("twenty: last five") << filler(20)
                                           << "- **さくら**: 合意 15\n- **さくら**: 合意 16\n- **さくら**: "
                                              "合意 17\n- **さくら**: 合意 18\n- **さくら**: 合意 19";
        QTest::newRow("twenty-three: last five")
            << filler(23)
            << "- **さくら**: 合意 18\n- **さくら**: 合意 19\n- **さくら**: 合意 20\n"
               "- **さくら**: 合意 21\n- **さくら**: 合意 22";
        // Five messages give a window of three: p2, the system line and the user line. "AGREED"
        // matches regardless of case, and a System speaker is allowed here.
        QTest::newRow("english keyword ignores case, system counts")
            << plain(3)
                + QList<Message> {said(MessageRole::System, QStringLiteral("We AGREED.")),
                    said(MessageRole::User, QStringLiteral("Next Step: ship"))}
            << "- **System**: We AGREED.\n- **User**: Next Step: ship";
        // The keyword 以上 matches inside a longer phrase. Matching is by substring, not by whole
        // word.
        QTest::newRow("keyword inside a longer word")
            << QList<Message> {said(MessageRole::User, QStringLiteral("三日以上かかる"))}
            << "- **User**: 三日以上かかる";
        // With no keyword in the window, the latest agent or autonomous message there is quoted.
        // Its text is condensed and its name is marked as the last statement.
        QTest::newRow("fallback: the window's last agent") << QList<Message> {
            said(MessageRole::Agent, QStringLiteral("old"), kSakura),
            said(MessageRole::Autonomous, QStringLiteral("a\nb"), kCritic),
            said(MessageRole::System, QStringLiteral("s")),
            said(MessageRole::User, QStringLiteral("u"))} << "- **Critic** (最終発言): a b";
        // The only agent message lies outside the three-message window, so the placeholder is
        // returned.
        QTest::newRow("fallback: no agent in the window")
            << QList<Message> {said(MessageRole::Agent, QStringLiteral("outside"), kSakura)} + plain(3)
            << "(明示的な決定事項は抽出されませんでした)";
    }
    void decisions()
    {
        QFETCH(QList<Message>, messages);
        QFETCH(QString, decisions);
        QCOMPARE(ChatExporter::decisions(messages, ChatExporter::agentsById(twoAgents().agents)), decisions);
    }

    void positions()
    {
        // Uses the full fixture session with all three agents. The Writer spoke in none of the
        // messages and gets no section.
        Session session = ExportFixture::session(); // Writer has no messages
        const QList<Message> messages {said(MessageRole::Agent, QStringLiteral("short"), kSakura),
            withReactions(said(MessageRole::Autonomous, QStringLiteral("liked"), kSakura), 2),
            said(MessageRole::Agent, QString(10, u'l'), kSakura),
            said(MessageRole::User, QStringLiteral(" first\nline ")),
            said(MessageRole::User, QStringLiteral("second")),
            said(MessageRole::Agent, QStringLiteral("gone"), QStringLiteral("LEFT")),
            said(MessageRole::Agent, QStringLiteral("plain"), kCritic)};
        // User comes first, then agents in session order. Each agent shows its connector, and the
        // autonomous and reaction lines appear only when non-zero. "liked" beats the longer ten-l
        // message because of its two reactions. The departed "LEFT" agent is absent, and the
        // user's first statement is condensed.
        QCOMPARE(ChatExporter::positions(messages, session),
            QStringList({QStringLiteral("### User\n- 発言数: 2\n- 最初の発言: first line"),
                QStringLiteral("### さくら\n- コネクタ: claude\n- 発言数: 3\n- 自発的発言: 1回\n- "
                               "受けたリアクション: 2件\n- 主な発言: liked"),
                QStringLiteral("### Critic\n- コネクタ: codex\n- 発言数: 1\n- 主な発言: plain")}));
        // Only system messages means no participants, so the list is empty.
        QVERIFY(ChatExporter::positions({said(MessageRole::System, QStringLiteral("s"))}, session).isEmpty());
    }

    void statistics_data()
    {
        QTest::addColumn<QList<Message>>("messages");
        QTest::addColumn<QStringList>("lines");
        // Timed at 05:00:00Z with 800 ms of execution. It forms the start of the duration and part
        // of the AI total below.
        Message timed
            = said(MessageRole::Agent, QStringLiteral("a"), kSakura, QStringLiteral("2025-03-04T05:00:00Z"));
        timed.metadata.executionTimeMs = 800;
        // The three reactions sit on a message from the departed agent, and they still count in
        // the reaction total.
        Message later = withReactions(said(MessageRole::Agent, QStringLiteral("b"), QStringLiteral("LEFT"),
                                          QStringLiteral("2025-03-04T06:01:01.900Z")),
            3);
        later.metadata.executionTimeMs = 470;
        QTest::newRow("none") << QList<Message> {}
                              << QStringList {"- **総メッセージ数**: 0", "- **User**: 0件",
                                     "- **リアクション数**: 0件"};
        // 05:00:00 to 06:01:01.9 is 3661.9 seconds, which prints as 1時間1分. 800 + 470 ms is 1.27 s,
        // which rounds to 1.3. "LEFT" adds to the total of three but gets no line of its own.
        QTest::newRow("duration, AI time, left author counted in the total")
            << QList<Message> {timed, said(MessageRole::User, QStringLiteral("u")), later}
            << QStringList {"- **総メッセージ数**: 3", "- **User**: 1件", "- **さくら**: 1件",
                   "- **リアクション数**: 3件", "- **所要時間**: 1時間1分", "- **AI実行時間合計**: 1.3秒"};
        // The SQLite-style timestamp with a space fails the time parse, so no duration can be
        // measured from it.
        Message zero
            = said(MessageRole::User, QStringLiteral("u"), {}, QStringLiteral("2025-03-04 06:00:00"));
        zero.metadata.executionTimeMs = 0;
        // Only 800 ms is summed; the zero adds nothing. The duration line is dropped because one
        // end has no readable time.
        QTest::newRow("an unreadable time omits the duration")
            << QList<Message> {timed, zero}
            << QStringList {"- **総メッセージ数**: 2", "- **User**: 1件", "- **さくら**: 1件",
                   "- **リアクション数**: 0件", "- **AI実行時間合計**: 0.8秒"};
        // With a single message whose only execution time is zero, the AI time line is omitted.
        QTest::newRow("no AI time at all") << QList<Message> {
            zero} << QStringList {"- **総メッセージ数**: 1", "- **User**: 1件", "- **リアクション数**: 0件"};
    }
    void statistics()
    {
        QFETCH(QList<Message>, messages);
        QFETCH(QStringList, lines);
        QCOMPARE(ChatExporter::statistics(messages, ExportFixture::session()), lines);
    }

    void duration_data()
    {
        QTest::addColumn<double>("seconds");
        QTest::addColumn<QString>("text");
        // Seconds are truncated, never rounded: 59.9 prints 59.
        QTest::newRow("0") << 0.0 << "0秒";
        QTest::newRow("59.9 truncated") << 59.9 << "59秒";
        // Under an hour the seconds part appears only when non-zero: 60 gives 1分 and 61 gives
        // 1分1秒.
        QTest::newRow("60") << 60.0 << "1分";
        QTest::newRow("61") << 61.0 << "1分1秒";
        QTest::newRow("3599") << 3599.0 << "59分59秒";
        // From an hour up, seconds are dropped and minutes always shown: 3600 gives 1時間0分.
        QTest::newRow("3600") << 3600.0 << "1時間0分";
        QTest::newRow("3661") << 3661.0 << "1時間1分";
        // Hours are not folded into days: 90061 s is 25 h 1 m 1 s, printed as 25時間1分.
        QTest::newRow("90061") << 90061.0 << "25時間1分";
    }
    void duration()
    {
        QFETCH(double, seconds);
        QFETCH(QString, text);
        QCOMPARE(ChatExporter::formatDuration(seconds), text);
    }

    void oneDecimal_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("1.27") << 1.27 << "1.3";
        // 1.25 is exact in binary, so this row fixes ties at the half to round to the even digit.
        QTest::newRow("exact half rounds to even") << 1.25 << "1.2";
        QTest::newRow("just below a half") << 0.35 << "0.3"; // 0.34999… as a double
        QTest::newRow("whole") << 12.0 << "12.0";
        // No digit grouping separator is inserted for large values.
        QTest::newRow("large") << 123456.789 << "123456.8";
    }
    void oneDecimal()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(ChatExporter::formatOneDecimal(value), text);
    }
};

// Sets TZ and the locale before the application and test object exist, so every Qt and C-runtime
// lookup sees UTC and the C locale.
int main(int argc, char **argv)
{
    // Anything that reads the system's zone or locale instead of the context breaks the goldens.
    qputenv("TZ", "UTC");
    qputenv("LANG", "C.UTF-8");
    qputenv("LC_ALL", "C.UTF-8");
    // tzset makes the C runtime re-read TZ after it is changed in the environment.
    tzset();
    QCoreApplication app(argc, argv);
    TestChatExporter test;
    // Runs every private slot of the test object, forwarding the command-line arguments that Qt
    // Test accepts.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ChatExporter.moc"

/*
 * Tests the text and time helpers. Grapheme counts and prefixes are checked against a table and
 * against ICU's character break iterator on random text. Other tests cover trimming of several
 * kinds of blank, and strict parsing of integers, booleans and UTF-8. Two time parsers are
 * checked: parse takes SQLite and ISO forms and normalises to UTC, and toIso's output must read
 * back unchanged. parseInternetDateTime takes only the strict form, with seconds and an explicit
 * zone, to millisecond precision.
 */
#include "common/Text.h"
#include "common/TimeFormat.h"

#include <QRandomGenerator>
#include <QTest>

#include <unicode/ubrk.h>

class TestText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // count is the expected graphemeCount; prefix is the expected graphemePrefix of prefixLength
    // graphemes.
    void graphemes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("prefixLength");
        QTest::addColumn<QString>("prefix");

        QTest::newRow("ascii") << QStringLiteral("hello") << 5 << 3 << QStringLiteral("hel");
        // An empty string has no graphemes, and any prefix of it is empty.
        QTest::newRow("empty") << QString() << 0 << 3 << QString();
        // The robot emoji takes two UTF-16 units but is one grapheme, so a prefix of 2 keeps both
        // units and drops only b.
        QTest::newRow("surrogate pair stays whole")
            << QStringLiteral("a\U0001F916b") << 3 << 2 << QStringLiteral("a\U0001F916");
        // Two regional indicators pair into one flag, so flag plus x counts 2.
        QTest::newRow("flag is one character")
            << QStringLiteral("\U0001F1EF\U0001F1F5x") << 2 << 1 << QStringLiteral("\U0001F1EF\U0001F1F5");
        // The combining accent joins the e before it: three units, two graphemes.
        QTest::newRow("combining mark kept with base")
            << QStringLiteral("e\u0301f") << 2 << 1 << QStringLiteral("e\u0301");
        // Three people joined by zero width joiners are one grapheme; with the ! that makes 2.
        QTest::newRow("family emoji sequence")
            << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467!") << 2 << 1
            << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        // Asking for more graphemes than there are returns the whole text.
        QTest::newRow("prefix longer than text")
            << QStringLiteral("日本語") << 3 << 10 << QStringLiteral("日本語");
    }
    void graphemes()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(int, prefixLength);
        QFETCH(QString, prefix);
        QCOMPARE(Text::graphemeCount(text), count);
        QCOMPARE(Text::graphemePrefix(text, prefixLength), prefix);
    }

    // The counts take a short cut through text that needs no rules; mixed with every kind of unit
    // that joins its neighbours, they must still agree with the full rules (ICU's, over the whole
    // text) everywhere.
    void graphemesAgreeWithTheFullRules()
    {
        // The pool mixes plain letters and digits, CR and LF, combining and spacing marks,
        // joiners, a variation selector, emoji and skin tone modifiers, regional indicators,
        // Hangul jamo and syllables, and other characters that change where breaks fall, so random
        // strings reach the joining rules.
        const QStringList units {QStringLiteral("a"), QStringLiteral("あ"), QStringLiteral("漢"),
            QStringLiteral("\n"), QStringLiteral("\r"), QStringLiteral(" "), QStringLiteral("\u0301"),
            QStringLiteral("\u200D"), QStringLiteral("\u200C"), QStringLiteral("\uFE0F"),
            QStringLiteral("\U0001F44D"), QStringLiteral("\U0001F3FD"), QStringLiteral("\U0001F1EF"),
            QStringLiteral("\U0001F1F5"), QStringLiteral("\u0600"), QStringLiteral("\u0903"),
            QStringLiteral("\u0915"), QStringLiteral("\u1100"), QStringLiteral("\u1161"),
            QStringLiteral("\u11A8"), QStringLiteral("\uAC00"), QStringLiteral("\uAC01"),
            QStringLiteral("\u2764"), QStringLiteral("\u3099"), QStringLiteral("\uFF76"),
            QStringLiteral("\uFF9E"), QStringLiteral("\u00AD"), QStringLiteral("\u2028"),
            QStringLiteral("\u094D"), QStringLiteral("\u0E33"), QStringLiteral("\u0E01"), QStringLiteral("7"),
            QStringLiteral("-"), QStringLiteral("\u30FC"), QStringLiteral("\u3000"),
            QString(QChar(0xD83D))}; // a lone high surrogate too
        // A fixed seed makes any failing text repeat on every run.
        QRandomGenerator random(42);
        for (int round = 0; round < 5000; ++round) {
            QString text;
            // Lengths run from 0 to 39 units, so the empty string is tried too.
            const int length = random.bounded(40);
            for (int i = 0; i < length; ++i)
                text += units.at(random.bounded(int(units.size())));
            QList<qsizetype> ends;
            UErrorCode status = U_ZERO_ERROR;
            // An empty locale selects ICU's root rules; the iterator works on the UTF-16 units
            // directly, so its offsets match QString indices.
            UBreakIterator *whole = ubrk_open(UBRK_CHARACTER, "",
                reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()), &status);
            QVERIFY(U_SUCCESS(status));
            // ubrk_first places the iterator at 0, and offset 0 is not recorded, so ends holds one
            // end offset per grapheme and its size is the grapheme count.
            ubrk_first(whole);
            for (int32_t next = ubrk_next(whole); next != UBRK_DONE; next = ubrk_next(whole))
                ends.append(next);
            ubrk_close(whole);
            QString codes;
            // The hex code units are printed only if the counts disagree, so the failing text can
            // be rebuilt.
            for (const QChar c : text)
                codes += QString::number(c.unicode(), 16) + u' ';
            QVERIFY2(Text::graphemeCount(text) == ends.size(), qPrintable(codes));
            for (qsizetype k = 1; k <= ends.size(); ++k) {
                QCOMPARE(Text::graphemePrefix(text, k), text.left(ends.at(k - 1)));
                QCOMPARE(Text::graphemeCountUpTo(text, k), k);
            }
            // One past the end caps the count at the true total and the prefix at the whole text.
            QCOMPARE(Text::graphemeCountUpTo(text, ends.size() + 1), ends.size());
            QCOMPARE(Text::graphemePrefix(text, ends.size() + 1), text);
        }
    }

    void trimming()
    {
        // trimmed strips the ideographic space U+3000 along with ASCII blanks and line breaks at
        // both ends.
        QCOMPARE(
            Text::trimmed(QStringLiteral("\u3000 \t\nこんにちは\r\n\u3000")), QStringLiteral("こんにちは"));
        // Text made only of blanks trims to empty.
        QCOMPARE(Text::trimmed(QStringLiteral("\u3000\n")), QString());
        // Only spaces and tabs go; the trailing newline stops the trim, so the space before it
        // stays.
        QCOMPARE(Text::trimSpacesAndTabs(QStringLiteral(" \t a b \n\t ")), QStringLiteral("a b \n"));
        // The ideographic space is not a space or tab to this function.
        QCOMPARE(Text::trimSpacesAndTabs(QStringLiteral("\u3000x\u3000")), QStringLiteral("\u3000x\u3000"));
        // Horizontal space of every kind goes, line breaks stay.
        QCOMPARE(Text::trimHorizontal(QStringLiteral("\u3000\u00A0\t x y\u2003\t")), QStringLiteral("x y"));
        QCOMPARE(Text::trimHorizontal(QStringLiteral(" \nx\n ")), QStringLiteral("\nx\n"));
    }

    // When valid is false, parseInt must give nothing and value is unused.
    void parseInt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("value");
        QTest::newRow("plain") << QStringLiteral("180000") << true << qint64(180000);
        QTest::newRow("plus sign") << QStringLiteral("+7") << true << qint64(7);
        QTest::newRow("minus sign") << QStringLiteral("-42") << true << qint64(-42);
        // Both qint64 bounds are accepted; one step past either is refused rather than wrapped.
        QTest::newRow("max") << QStringLiteral("9223372036854775807") << true
                             << std::numeric_limits<qint64>::max();
        QTest::newRow("min") << QStringLiteral("-9223372036854775808") << true
                             << std::numeric_limits<qint64>::min();
        QTest::newRow("overflow") << QStringLiteral("9223372036854775808") << false << qint64(0);
        QTest::newRow("underflow") << QStringLiteral("-9223372036854775809") << false << qint64(0);
        // Blanks, letters, a bare sign, fullwidth digits and fractions are all refused; only ASCII
        // digits with an optional sign pass.
        QTest::newRow("leading space") << QStringLiteral(" 5") << false << qint64(0);
        QTest::newRow("trailing space") << QStringLiteral("5 ") << false << qint64(0);
        QTest::newRow("letters") << QStringLiteral("abc") << false << qint64(0);
        QTest::newRow("sign only") << QStringLiteral("-") << false << qint64(0);
        QTest::newRow("empty") << QString() << false << qint64(0);
        QTest::newRow("fullwidth digits") << QStringLiteral("１２") << false << qint64(0);
        QTest::newRow("decimal") << QStringLiteral("1.5") << false << qint64(0);
    }
    void parseInt()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, value);
        const auto parsed = Text::parseInt(text);
        // Valid and invalid cases are told apart by the optional's presence, not by a sentinel
        // value.
        QCOMPARE(parsed.has_value(), valid);
        if (valid)
            QCOMPARE(*parsed, value);
    }

    void booleans()
    {
        // Only the exact lower-case word passes; upper case, 1 and yes do not.
        QVERIFY(Text::parseBool(QStringLiteral("true")));
        QVERIFY(!Text::parseBool(QStringLiteral("TRUE")));
        QVERIFY(!Text::parseBool(QStringLiteral("1")));
        QVERIFY(!Text::parseBool(QStringLiteral("yes")));
    }

    void strictUtf8Bytes()
    {
        // The thumbs-up becomes four bytes and é two; the empty string gives an empty array, not
        // an absent one.
        QCOMPARE(Text::strictUtf8Bytes(QStringLiteral("a👍é")),
            std::optional<QByteArray>(QByteArray("a\xF0\x9F\x91\x8D\xC3\xA9")));
        QCOMPARE(Text::strictUtf8Bytes(QString()), std::optional<QByteArray>(QByteArray()));
        // A lone surrogate, high or low, at the end or in the middle, is not text.
        const QStringList bad {QString(QChar(0xD83D)), QString(QChar(0xDC4D)) + QStringLiteral("x"),
            QStringLiteral("x") + QChar(0xD83D) + QStringLiteral("y")};
        // A lone surrogate anywhere makes the whole conversion fail rather than be replaced.
        for (const QString &text : bad)
            QVERIFY(!Text::strictUtf8Bytes(text));
    }

    // iso is the expected toIso output; empty means parse must refuse the text.
    void timeForms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("iso");
        // The space-separated form has no zone and is read as UTC.
        QTest::newRow("sqlite form is utc")
            << QStringLiteral("2026-03-04 05:06:07") << QStringLiteral("2026-03-04T05:06:07Z");
        QTest::newRow("iso form") << QStringLiteral("2026-03-04T05:06:07Z")
                                  << QStringLiteral("2026-03-04T05:06:07Z");
        // toIso writes whole seconds, so the fraction is dropped.
        QTest::newRow("iso with fraction")
            << QStringLiteral("2026-03-04T05:06:07.250Z") << QStringLiteral("2026-03-04T05:06:07Z");
        // 09:06:07 at +04:00, less four hours, is 05:06:07 UTC.
        QTest::newRow("iso with offset")
            << QStringLiteral("2026-03-04T09:06:07+04:00") << QStringLiteral("2026-03-04T05:06:07Z");
        // A compact +0900 from 14:06:07 also gives 05:06:07.
        QTest::newRow("compact offset")
            << QStringLiteral("2026-03-04T14:06:07+0900") << QStringLiteral("2026-03-04T05:06:07Z");
        // An hour-only -05 adds five hours: 00:06:07 becomes 05:06:07.
        QTest::newRow("hour-only offset")
            << QStringLiteral("2026-03-04T00:06:07-05") << QStringLiteral("2026-03-04T05:06:07Z");
        QTest::newRow("offset after a fraction")
            << QStringLiteral("2026-03-04T14:06:07.5+09") << QStringLiteral("2026-03-04T05:06:07Z");
        // The first and last instants of years 1 and 9999 still parse and write back.
        QTest::newRow("first instant")
            << QStringLiteral("0001-01-01T00:00:00Z") << QStringLiteral("0001-01-01T00:00:00Z");
        QTest::newRow("last second") << QStringLiteral("9999-12-31 23:59:59")
                                     << QStringLiteral("9999-12-31T23:59:59Z");
        QTest::newRow("garbage") << QStringLiteral("yesterday") << QString();
        QTest::newRow("empty") << QString() << QString();
        // Qt's reader takes these offsets; they are no offsets here.
        QTest::newRow("one-digit offset") << QStringLiteral("2026-03-04T05:06:07-1") << QString();
        QTest::newRow("one-digit offset, sqlite form")
            << QStringLiteral("2026-03-04 05:06:07+9") << QString();
        QTest::newRow("one-digit offset hour with minutes")
            << QStringLiteral("2026-03-04T05:06:07+9:00") << QString();
        QTest::newRow("one-digit offset minutes") << QStringLiteral("2026-03-04T05:06:07+09:0") << QString();
        QTest::newRow("three-digit offset") << QStringLiteral("2026-03-04T05:06:07+090") << QString();
        QTest::newRow("offset with a bare colon") << QStringLiteral("2026-03-04T05:06:07+1:") << QString();
        QTest::newRow("zero offset of one digit") << QStringLiteral("2026-03-04T05:06:07-0") << QString();
        // toIso would write a five-digit or a negative year, which this parser refuses.
        QTest::newRow("offset into the year 10000")
            << QStringLiteral("9999-12-31T23:00:00-01:00") << QString();
        // 00:30 at +01:00 in year 1 is 23:30 of the year before, so it is refused.
        QTest::newRow("offset before the year 1") << QStringLiteral("0001-01-01T00:30:00+01:00") << QString();
    }
    void timeForms()
    {
        QFETCH(QString, text);
        QFETCH(QString, iso);
        // Each accepted text is written out and parsed again, and the second reading must write
        // the same string.
        const auto parsed = TimeFormat::parse(text);
        QCOMPARE(parsed.has_value(), !iso.isEmpty());
        if (parsed) {
            QCOMPARE(TimeFormat::toIso(*parsed), iso);
            const auto again = TimeFormat::parse(iso); // what is written reads back
            QVERIFY(again);
            QCOMPARE(TimeFormat::toIso(*again), iso);
        }
    }

    void internetDateTime_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("utc"); // empty: refused
        // utc is the expected UTC time with milliseconds; empty means the text is refused.
        QTest::newRow("zulu") << QStringLiteral("2025-03-04T05:06:07Z")
                              << QStringLiteral("2025-03-04T05:06:07.000");
        QTest::newRow("fraction") << QStringLiteral("2025-03-04T05:06:07.123Z")
                                  << QStringLiteral("2025-03-04T05:06:07.123");
        QTest::newRow("one fraction digit")
            << QStringLiteral("2025-03-04T05:06:07.5Z") << QStringLiteral("2025-03-04T05:06:07.500");
        // Digits past the third are cut, not rounded: .123456789 gives .123.
        QTest::newRow("long fraction cut to ms")
            << QStringLiteral("2025-03-04T05:06:07.123456789Z") << QStringLiteral("2025-03-04T05:06:07.123");
        QTest::newRow("positive offset")
            << QStringLiteral("2025-03-04T14:06:07+09:00") << QStringLiteral("2025-03-04T05:06:07.000");
        // 23:36:07 at -05:30, plus five and a half hours, is 05:06:07 the next day.
        QTest::newRow("negative offset across midnight")
            << QStringLiteral("2025-03-03T23:36:07-05:30") << QStringLiteral("2025-03-04T05:06:07.000");
        QTest::newRow("leap day") << QStringLiteral("2024-02-29T00:00:00Z")
                                  << QStringLiteral("2024-02-29T00:00:00.000");

        // Unlike parse, this reader refuses the SQLite form, text with no zone, lower-case T or Z,
        // missing seconds, compact and hour-only offsets, and blanks or text around the value.
        QTest::newRow("sqlite form") << QStringLiteral("2025-03-04 05:06:07") << QString();
        QTest::newRow("no zone") << QStringLiteral("2025-03-04T05:06:07") << QString();
        QTest::newRow("lower-case t") << QStringLiteral("2025-03-04t05:06:07Z") << QString();
        QTest::newRow("lower-case z") << QStringLiteral("2025-03-04T05:06:07z") << QString();
        QTest::newRow("no seconds") << QStringLiteral("2025-03-04T05:06Z") << QString();
        QTest::newRow("date only") << QStringLiteral("2025-03-04") << QString();
        QTest::newRow("dot without digits") << QStringLiteral("2025-03-04T05:06:07.Z") << QString();
        QTest::newRow("compact offset") << QStringLiteral("2025-03-04T05:06:07+0900") << QString();
        QTest::newRow("hour-only offset") << QStringLiteral("2025-03-04T05:06:07+09") << QString();
        QTest::newRow("blank around") << QStringLiteral(" 2025-03-04T05:06:07Z") << QString();
        QTest::newRow("trailing text") << QStringLiteral("2025-03-04T05:06:07Zx") << QString();
        // Out-of-range fields are refused, including February 30, hour 24, second 60 and offset
        // minutes 60.
        QTest::newRow("month 13") << QStringLiteral("2025-13-04T05:06:07Z") << QString();
        QTest::newRow("february 30") << QStringLiteral("2025-02-30T05:06:07Z") << QString();
        QTest::newRow("hour 24") << QStringLiteral("2025-03-04T24:00:00Z") << QString();
        QTest::newRow("second 60") << QStringLiteral("2025-03-04T05:06:60Z") << QString();
        QTest::newRow("offset minutes 60") << QStringLiteral("2025-03-04T05:06:07+09:60") << QString();
        QTest::newRow("fullwidth digits") << QStringLiteral("２０２５-03-04T05:06:07Z") << QString();
        QTest::newRow("offset into the year 10000")
            << QStringLiteral("9999-12-31T23:00:00-01:00") << QString();
        QTest::newRow("offset before the year 1") << QStringLiteral("0001-01-01T00:30:00+01:00") << QString();
        // The last millisecond of year 9999 is still accepted.
        QTest::newRow("last instant")
            << QStringLiteral("9999-12-31T23:59:59.999Z") << QStringLiteral("9999-12-31T23:59:59.999");
        QTest::newRow("empty") << QString() << QString();
    }
    void internetDateTime()
    {
        QFETCH(QString, text);
        QFETCH(QString, utc);
        const auto parsed = TimeFormat::parseInternetDateTime(text);
        QCOMPARE(parsed.has_value(), !utc.isEmpty());
        if (parsed) {
            // The result is marked UTC whatever offset the text carried.
            QCOMPARE(parsed->timeSpec(), Qt::UTC);
            QCOMPARE(parsed->toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")), utc);
        }
    }

    // Values from the two forms compare as instants: 05:06:08 in SQLite form is later than
    // 05:06:07Z.
    void comparesAcrossForms()
    {
        const auto sqlite = TimeFormat::parse(QStringLiteral("2026-03-04 05:06:08"));
        const auto iso = TimeFormat::parse(QStringLiteral("2026-03-04T05:06:07Z"));
        QVERIFY(sqlite && iso);
        QVERIFY(*sqlite > *iso);
    }
};

QTEST_GUILESS_MAIN(TestText)
#include "tst_Text.moc"

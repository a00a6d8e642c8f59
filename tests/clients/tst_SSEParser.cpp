/*
 * Tests SSEParser by feeding it bytes, from fixture files or inline strings, and comparing the
 * events it emits. Every parse goes through parseInPieces: each piece is fed in order to one
 * parser that appends to one shared list, then finish flushes whatever is left. The same events
 * are expected however the bytes are divided. The rows cover line-end variants, trimming of
 * Unicode space, an event name carried between blocks, the final flush, a dropped unterminated
 * line, invalid UTF-8, and an event being emitted as soon as its blank line arrives.
 */
#include "clients/SSEParser.h"

#include <QFile>
#include <QTest>

using EventList = QList<SSEEvent>;
// Registers EventList as a metatype so addColumn and QFETCH can carry it as a test data column.
Q_DECLARE_METATYPE(EventList)

namespace {

// Expected event with an event name; unnamed below uses std::nullopt for blocks that have no event
// field.
SSEEvent named(const QString &name, const QString &data)
{
    return SSEEvent {name, data};
}
SSEEvent unnamed(const QString &data)
{
    return SSEEvent {std::nullopt, data};
}

// Reads a file from the sse folder of the fixtures directory; a missing or unreadable file aborts
// the whole run through qFatal, not just one row.
QByteArray fixture(const QString &name)
{
    QFile file(QStringLiteral(COLLOQUIN_FIXTURES_DIR "/sse/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// One parser sees all pieces in order; finish runs after the last feed, which is how a block
// without a closing blank line still becomes an event.
EventList parseInPieces(const QList<QByteArray> &pieces)
{
    SSEParser parser;
    EventList events;
    for (const QByteArray &piece : pieces)
        parser.feed(piece, events);
    parser.finish(events);
    return events;
}

} // namespace

class TestSSEParser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row names a fixture and the events it must yield, in order.
    void fixtures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<EventList>("expected");

        QTest::newRow("named event, LF lines") << "named_event_lf.sse" << EventList {named("delta", "hello")};
        QTest::newRow("two data lines, CRLF, comments and other fields ignored, empty data")
            << "multiline_crlf.sse" << EventList {unnamed("one\ntwo"), unnamed("")};
        QTest::newRow("CR-only lines, values trimmed")
            << "cr_only.sse" << EventList {named("a", "x"), unnamed("spaced")};
        QTest::newRow("name of a block without data carries over; later name replaces")
            << "carried_name.sse" << EventList {named("carried", "first"), named("replaced", "second")};
        QTest::newRow("block without blank line is flushed at the end")
            << "final_flush.sse" << EventList {unnamed("a"), unnamed("last")};
        QTest::newRow("last line without a line end is dropped")
            << "unterminated_line.sse" << EventList {unnamed("a")};
        QTest::newRow("invalid UTF-8 line ends the block like an empty line")
            << "invalid_utf8.sse" << EventList {unnamed("x"), unnamed("y")};
        // The expected Japanese characters take several bytes each in UTF-8, so the split and
        // byte-by-byte passes cut them in the middle.
        QTest::newRow("multi-byte characters split anywhere")
            << "multibyte.sse"
            << EventList {unnamed(QStringLiteral(R"({"type":"response.output_text.delta","delta":"こん"})")),
                   unnamed("[DONE]")};
        QTest::newRow("no data lines, no events") << "no_data.sse" << EventList {};
    }

    // The same events whatever the bytes' division: whole, at every split point, byte by byte.
    void fixtures()
    {
        QFETCH(QString, file);
        QFETCH(EventList, expected);
        const QByteArray bytes = fixture(file);

        QCOMPARE(parseInPieces({bytes}), expected);
        // Split runs from 0 to size inclusive, so an empty first or second piece is included; a
        // 10-byte file gives 11 two-piece parses, and QFAIL names the split that differs.
        for (qsizetype split = 0; split <= bytes.size(); ++split) {
            const EventList events = parseInPieces({bytes.left(split), bytes.mid(split)});
            if (events != expected)
                QFAIL(qPrintable(QStringLiteral("differs when split at byte %1").arg(split)));
        }
        QList<QByteArray> single;
        // Each byte becomes its own piece, the finest possible division.
        for (const char byte : bytes)
            single.append(QByteArray(1, byte));
        QCOMPARE(parseInPieces(single), expected);
    }

    void lineEndsAreEquivalent_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("LF LF") << QByteArray("data: 1\n\ndata: 2\n\n");
        QTest::newRow("CR CR") << QByteArray("data: 1\r\rdata: 2\r\r");
        QTest::newRow("CRLF CRLF") << QByteArray("data: 1\r\n\r\ndata: 2\r\n\r\n");
        // In "\r\r\n" the first CR ends "data: 2" and the following CR LF counts as one blank
        // line, so it still closes the block.
        QTest::newRow("mixed") << QByteArray("data: 1\r\n\ndata: 2\r\r\n");
        // Long lines, their ends at each place of an eight-byte word (the padding is trimmed).
        for (int padding = 8; padding < 16; ++padding) {
            const QByteArray pad(padding, ' ');
            for (const char *end : {"\n", "\r", "\r\n"}) {
                const QByteArray line(end);
                // Row names read like "8 spaces, CRLF"; the second data line gets twice the
                // padding, so its value lands at a different offset.
                QTest::addRow("%d spaces, %s", padding, line == "\n" ? "LF" : line == "\r" ? "CR" : "CRLF")
                    << QByteArray("data:" + pad + "1" + line + line + "data:" + pad + pad + "2" + line + line);
            }
        }
    }
    void lineEndsAreEquivalent()
    {
        QFETCH(QByteArray, bytes);
        // Every row, whatever its line ends and padding, must give exactly the unnamed events "1"
        // and "2".
        QCOMPARE(parseInPieces({bytes}), (EventList {unnamed("1"), unnamed("2")}));
    }

    // Values lose the tabs and Unicode space separators around them, whatever their length in
    // bytes; a byte order mark is skipped only where it begins a line.
    void valuesAreTrimmedOfUnicodeSpace_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<EventList>("expected");
        QTest::newRow("ideographic and no-break spaces")
            << QByteArray("event:\xE3\x80\x80n\xC2\xA0\ndata: \xE2\x80\x8Av\xE2\x81\x9F\t\n\n")
            << EventList {named("n", "v")};
        // U+3000 inside the value survives, because trimming only touches the ends.
        QTest::newRow("inner spaces stay") << QByteArray("data: a\xE3\x80\x80"
                                                         "b\n\n")
                                           << EventList {unnamed("a\u3000b")};
        // The expected value keeps U+200B, so that character is not trimmed.
        QTest::newRow("a space-like character that is not one stays")
            << QByteArray("data:\xE2\x80\x8Bx\n\n") << EventList {unnamed("\u200Bx")};
        // The mark before "data" is skipped, while the one after "data: " stays as U+FEFF at the
        // start of the value.
        QTest::newRow("byte order mark at the line start, and in a value") << QByteArray(
            "\xEF\xBB\xBF"
            "data: \xEF\xBB\xBFx\n\n") << EventList {unnamed(QChar(0xFEFF) + QStringLiteral("x"))};
    }
    void valuesAreTrimmedOfUnicodeSpace()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(EventList, expected);
        QCOMPARE(parseInPieces({bytes}), expected);
        // Each two-piece split is compared too, so a multi-byte space cut in the middle must still
        // be trimmed.
        for (qsizetype split = 0; split <= bytes.size(); ++split)
            QCOMPARE(parseInPieces({bytes.left(split), bytes.mid(split)}), expected);
    }

    // "data: a\n" leaves its block open, so nothing is emitted; the "\n" that begins the second
    // feed is the blank line that emits "a" without calling finish, and "data: b" stays pending
    // without a line end.
    void events_arrive_as_soon_as_their_block_ends()
    {
        SSEParser parser;
        EventList events;
        parser.feed("data: a\n", events);
        QVERIFY(events.isEmpty());
        parser.feed("\ndata: b", events);
        QCOMPARE(events, EventList {unnamed("a")});
    }
};

QTEST_GUILESS_MAIN(TestSSEParser)
#include "tst_SSEParser.moc"

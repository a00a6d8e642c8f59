/*
 * Checks MessageExcerpt::shownLength and isCut, which give how many characters of a text to show
 * for a number of parts. The rows show parts of 10000 characters, at most 200 lines, and cuts that
 * never split a surrogate pair or a letter with its accent.
 */
#include "ui/chat/MessageExcerpt.h"

#include <QTest>

class TestMessageExcerpt : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cuts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("parts");
        QTest::addColumn<int>("shown");
        const QString a(1000, QLatin1Char('a'));
        const QString b(20000, QLatin1Char('b'));
        // Traces: 30000 "a" with five parts shows 30000, capped at the length; with 12000 the 2000
        // left over come along; a break at 7000 lies in the second half of the first 10000, so the
        // cut falls just after it (7001); one at 3000 is passed by; 500 "x\n" lines show 200
        // lines, or 400 characters.
        QTest::newRow("a short text is whole") << a << 1 << 1000;
        QTest::newRow("one part of a line") << a.repeated(30) << 1 << 10000;
        QTest::newRow("two parts") << a.repeated(30) << 2 << 20000;
        QTest::newRow("all parts") << a.repeated(30) << 5 << 30000;
        QTest::newRow("a short rest comes along") << a.repeated(12) << 1 << 12000;
        QTest::newRow("after a line break in the part's second half")
            << a.repeated(7) + QLatin1Char('\n') + b << 1 << 7001;
        QTest::newRow("a line break in the first half is passed by")
            << a.repeated(3) + QLatin1Char('\n') + b << 1 << 10000;
        QTest::newRow("at most 200 lines") << QStringLiteral("x\n").repeated(500) << 1 << 400;
        QTest::newRow("a surrogate pair stays whole")
            << QString(9999, QLatin1Char('a')) + QStringLiteral("😀") + b << 1 << 9999;
        QTest::newRow("an accented letter stays whole")
            << QString(9999, QLatin1Char('a')) + QStringLiteral("e\u0301") + b << 1 << 9999;
    }
    void cuts()
    {
        QFETCH(QString, text);
        QFETCH(int, parts);
        QFETCH(int, shown);
        QCOMPARE(MessageExcerpt::shownLength(text, parts), qsizetype(shown));
        // isCut holds exactly when fewer characters are shown than the text has.
        QCOMPARE(MessageExcerpt::isCut(text, parts), shown < text.size());
    }
};

// Pure functions, so no QApplication is created.
QTEST_APPLESS_MAIN(TestMessageExcerpt)
#include "tst_MessageExcerpt.moc"

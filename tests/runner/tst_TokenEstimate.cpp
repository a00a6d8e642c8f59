/*
 * Table-driven check of estimateTokens. Empty text counts zero and any non-empty text at least
 * one. Latin letters count about four to a token and Japanese characters about two, rounded down.
 */
#include "runner/TokenEstimate.h"

#include <QTest>

class TestTokenEstimate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void estimate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("tokens");

        // One family emoji is three people joined by two zero-width joiners, so five scalars form
        // a single grapheme cluster.
        const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("one letter raised to 1") << QStringLiteral("a") << 1;
        QTest::newRow("four letters") << QStringLiteral("abcd") << 1;
        QTest::newRow("eight letters") << QStringLiteral("abcdefgh") << 2;
        QTest::newRow("400 letters") << QString(400, QLatin1Char('x')) << 100;
        QTest::newRow("two Japanese") << QStringLiteral("日本") << 1;
        QTest::newRow("three Japanese") << QStringLiteral("日本語") << 1;
        QTest::newRow("five Japanese") << QStringLiteral("こんにちは") << 2;
        QTest::newRow("ten Japanese") << QStringLiteral("こんにちは世界です。") << 5;
        // C = 10 clusters, N = 50 scalars: 25 - 10 = 15.
        QTest::newRow("ten family emoji") << family.repeated(10) << 15;
        // Precomposed and combining forms of the accent give the same count, so a combining mark
        // does not raise the estimate here.
        QTest::newRow("precomposed accent") << QStringLiteral("caf\u00e9s") << 1;
        QTest::newRow("combining accent") << QStringLiteral("cafe\u0301s") << 1;
        QTest::newRow("single blank") << QStringLiteral(" ") << 1;
    }
    void estimate()
    {
        QFETCH(QString, text);
        QFETCH(int, tokens);
        QCOMPARE(estimateTokens(text), tokens);
    }
};

QTEST_GUILESS_MAIN(TestTokenEstimate)
#include "tst_TokenEstimate.moc"

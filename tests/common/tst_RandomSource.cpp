/*
 * Tests the random source and the JSON helpers. A seeded generator is checked for range, spread
 * and repeatability. ScriptedRandom replaces only next64, so the base class's bounded and unit
 * draw its scripted values in order, which pins down rejection sampling and the ends of the unit
 * interval exactly.
 */
#include "common/Json.h"
#include "common/RandomSource.h"

#include <QTest>

// Returns a scripted sequence, to pin down rejection sampling.
class ScriptedRandom final : public RandomSource
{
public:
    explicit ScriptedRandom(QList<quint64> values)
        : m_values(std::move(values))
    {
    }
    // Each call consumes the front value, so a test must script at least as many values as its
    // calls draw.
    quint64 next64() override { return m_values.takeFirst(); }

private:
    QList<quint64> m_values;
};

class TestRandomSource : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void boundedStaysInRangeAndCoversIt()
    {
        SeededRandomSource random(42);
        QList<int> counts(5, 0);
        for (int i = 0; i < 5000; ++i) {
            const qint64 v = random.bounded(2000, 2004);
            QVERIFY(v >= 2000 && v <= 2004);
            ++counts[int(v - 2000)];
        }
        // 5000 draws over 5 values expect about 1000 each; the 800 to 1200 window allows chance
        // spread but catches a value hit far too rarely or too often.
        for (int c : counts)
            QVERIFY2(c > 800 && c < 1200, qPrintable(QString::number(c)));
        // A span of one value returns that value; with the low bound above the high one, the first
        // bound comes back.
        QCOMPARE(random.bounded(7, 7), 7);
        QCOMPARE(random.bounded(9, 3), 9);
    }

    void boundedRejectsTheBiasedTail()
    {
        // span 3: 2^64 mod 3 = 1, so the value 0 is rejected and the next one used.
        ScriptedRandom random({0, 4});
        // The second scripted value, 4, is accepted and gives 1.
        QCOMPARE(random.bounded(0, 2), 1);
    }

    void unitIsHalfOpen()
    {
        // Value 0 maps to exactly 0.0 and the all-ones value lands just under 1.0, so 0 is
        // included and 1 is never reached.
        ScriptedRandom random({0, ~quint64(0)});
        QCOMPARE(random.unit(), 0.0);
        const double top = random.unit();
        QVERIFY(top < 1.0 && top > 0.999999);
    }

    void shuffleIsAPermutation()
    {
        SeededRandomSource random(7);
        std::vector<int> items {1, 2, 3, 4, 5, 6, 7, 8};
        // Sorting the shuffled copy back to 1..8 shows that no item was lost or duplicated.
        random.shuffle(items);
        std::vector<int> sorted = items;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(sorted, (std::vector<int> {1, 2, 3, 4, 5, 6, 7, 8}));
        SeededRandomSource again(7);
        std::vector<int> second {1, 2, 3, 4, 5, 6, 7, 8};
        again.shuffle(second);
        QCOMPARE(items, second); // seeded runs repeat
    }

    void jsonHelpers()
    {
        // compact writes the object with no whitespace between tokens.
        QCOMPARE(
            Json::compact(QJsonObject {{QStringLiteral("a"), 1}, {QStringLiteral("b"), QStringLiteral("x")}}),
            QStringLiteral("{\"a\":1,\"b\":\"x\"}"));
        // parseObject gives nothing both for valid JSON that is not an object and for text that is
        // not JSON.
        QVERIFY(!Json::parseObject(QStringLiteral("[1]")));
        QVERIFY(!Json::parseObject(QStringLiteral("not json")));
        QCOMPARE(Json::parseStringList(QStringLiteral("[\"a\",\"b\"]")),
            (QStringList {QStringLiteral("a"), QStringLiteral("b")}));
        // A list with any element that is not a string is refused as a whole.
        QVERIFY(!Json::parseStringList(QStringLiteral("[\"a\",1]")));
        const QJsonObject o {{QStringLiteral("n"), 2.5}, {QStringLiteral("i"), 3}};
        // integer refuses a fractional number and string refuses a number; both give nothing
        // rather than converting.
        QVERIFY(!Json::integer(o, QLatin1String("n")));
        QCOMPARE(Json::integer(o, QLatin1String("i")), 3);
        QVERIFY(!Json::string(o, QLatin1String("i")));
    }
};

QTEST_GUILESS_MAIN(TestRandomSource)
#include "tst_RandomSource.moc"

#include "ui/common/FlowLayout.h"
#include "ui/common/FlowPlacement.h"

#include <QLabel>
#include <QTest>
#include <QWidget>

using Lines = QList<QList<int>>;
using Rects = QList<QRect>;
Q_DECLARE_METATYPE(std::optional<int>)

namespace {
QList<QSize> widths(std::initializer_list<int> ws, int height = 10)
{
    QList<QSize> sizes;
    for (int w : ws)
        sizes.append(QSize(w, height));
    return sizes;
}
} // namespace

class TestFlowPlacement : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void breaking_data()
    {
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::addColumn<std::optional<int>>("width");
        QTest::addColumn<Lines>("lines");
        QTest::addColumn<QSize>("size");

        QTest::newRow("exact fit stays, next breaks")
            << widths({48, 48, 10}) << std::optional<int>(100) << Lines {{0, 1}, {2}} << QSize(100, 24);
        QTest::newRow("one pixel over breaks")
            << widths({48, 49}) << std::optional<int>(100) << Lines {{0}, {1}} << QSize(100, 24);
        QTest::newRow("too wide item alone on its line")
            << widths({10, 150, 10}) << std::optional<int>(100) << Lines {{0}, {1}, {2}} << QSize(100, 38);
        QTest::newRow("too wide first item")
            << widths({150}) << std::optional<int>(100) << Lines {{0}} << QSize(100, 10);
        QTest::newRow("open width: one line, width 0")
            << widths({500, 500, 500}) << std::optional<int>() << Lines {{0, 1, 2}} << QSize(0, 10);
        QTest::newRow("no items, width given")
            << QList<QSize>() << std::optional<int>(80) << Lines {{}} << QSize(80, 0);
        QTest::newRow("no items, open width")
            << QList<QSize>() << std::optional<int>() << Lines {{}} << QSize(0, 0);
        QTest::newRow("line height is the tallest item")
            << QList<QSize> {{30, 5}, {30, 20}, {30, 7}} << std::optional<int>(70) << Lines {{0, 1}, {2}}
            << QSize(70, 20 + 4 + 7);
    }
    void breaking()
    {
        QFETCH(QList<QSize>, sizes);
        QFETCH(std::optional<int>, width);
        QFETCH(Lines, lines);
        QFETCH(QSize, size);
        QCOMPARE(FlowPlacement::breakLines(sizes, 4, width), lines);
        QCOMPARE(FlowPlacement::size(sizes, 4, width), size);
    }

    void placing_data()
    {
        QTest::addColumn<QList<QSize>>("sizes");
        QTest::addColumn<QRect>("bounds");
        QTest::addColumn<Rects>("rects");

        QTest::newRow("two lines centred")
            << widths({48, 48, 10}) << QRect(0, 0, 100, 50)
            << Rects {QRect(0, 0, 48, 10), QRect(52, 0, 48, 10), QRect(45, 14, 10, 10)};
        QTest::newRow("offset bounds")
            << widths({20}) << QRect(30, 40, 100, 50) << Rects {QRect(70, 40, 20, 10)};
        QTest::newRow("overflow both sides equally")
            << widths({140}) << QRect(0, 0, 100, 50) << Rects {QRect(-20, 0, 140, 10)};
        QTest::newRow("shorter items share the line's top")
            << QList<QSize> {{20, 30}, {20, 10}, {90, 5}} << QRect(0, 0, 100, 100)
            << Rects {QRect(28, 0, 20, 30), QRect(52, 0, 20, 10), QRect(5, 34, 90, 5)};
        QTest::newRow("nothing to place") << QList<QSize>() << QRect(0, 0, 100, 50) << Rects {};
    }
    void placing()
    {
        QFETCH(QList<QSize>, sizes);
        QFETCH(QRect, bounds);
        QFETCH(Rects, rects);
        QCOMPARE(FlowPlacement::place(sizes, 4, bounds), rects);
    }

    void layoutPlacesWidgetsAndReportsHeightForWidth()
    {
        QWidget host;
        auto *layout = new FlowLayout(4, &host);
        QList<QWidget *> chips;
        for (int i = 0; i < 3; ++i) {
            auto *chip = new QWidget;
            chip->setFixedSize(i < 2 ? 48 : 10, 10);
            layout->addWidget(chip);
            chips.append(chip);
        }
        QVERIFY(layout->hasHeightForWidth());
        QCOMPARE(layout->heightForWidth(100), 24);
        QCOMPARE(layout->heightForWidth(200), 10);
        layout->setGeometry(QRect(0, 0, 100, 24));
        QCOMPARE(chips.at(0)->geometry(), QRect(0, 0, 48, 10));
        QCOMPARE(chips.at(1)->geometry(), QRect(52, 0, 48, 10));
        QCOMPARE(chips.at(2)->geometry(), QRect(45, 14, 10, 10));

        chips.at(1)->hide();
        layout->setGeometry(QRect(0, 0, 100, 24));
        QCOMPARE(layout->heightForWidth(100), 10);
        QCOMPARE(chips.at(2)->geometry(), QRect(71, 0, 10, 10));
    }
};

QTEST_MAIN(TestFlowPlacement)
#include "tst_FlowPlacement.moc"

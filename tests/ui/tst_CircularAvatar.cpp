/*
 * Checks renderCircularAvatar by painting pictures with known colour regions, rendering them at a
 * given scale and offset, and probing single pixels of the result. Each data row pairs a source
 * image with a list of point and colour probes. The test function fetches a row, renders it, and
 * requires a 256 by 256 image with an alpha channel before checking each probe. Probes that expect
 * kClear check only transparency, while every other probe needs an exact colour match.
 */
#include "ui/agents/CircularAvatar.h"

#include <QPainter>
#include <QTest>

namespace {

// Four quadrants: red top-left, green top-right, blue bottom-left, yellow bottom-right.
QImage quadrants(int side)
{
    // The right and bottom blocks take side - half pixels, so an odd side still covers every
    // pixel: for side 201, half is 100 and the right-hand blocks are 101 wide.
    QImage image(side, side, QImage::Format_RGB32);
    QPainter painter(&image);
    const int half = side / 2;
    painter.fillRect(0, 0, half, half, Qt::red);
    painter.fillRect(half, 0, side - half, half, Qt::green);
    painter.fillRect(0, half, half, side - half, Qt::blue);
    painter.fillRect(half, half, side - half, side - half, Qt::yellow);
    return image;
}

// Three bands along the longer side: red, then green for the central square, then blue.
QImage bands(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    // The whole image starts green, so the central square needs no fill of its own; only the two
    // end bands are painted over it.
    image.fill(Qt::green);
    QPainter painter(&image);
    const bool landscape = size.width() > size.height();
    // The band width is half the difference of the sides: 400 by 200 gives 100, which leaves a
    // green 200 by 200 square between the red and blue bands.
    const int band = (std::max(size.width(), size.height()) - std::min(size.width(), size.height())) / 2;
    if (landscape) {
        painter.fillRect(0, 0, band, size.height(), Qt::red);
        painter.fillRect(size.width() - band, 0, band, size.height(), Qt::blue);
    } else {
        painter.fillRect(0, 0, size.width(), band, Qt::red);
        painter.fillRect(0, size.height() - band, size.width(), band, Qt::blue);
    }
    return image;
}

QImage solid(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::green);
    return image;
}

using Probes = QList<QPair<QPoint, QColor>>;
// This colour is fully transparent; pixels compares only the alpha of probes that expect it, so
// the RGB left under clear pixels does not matter.
const QColor kClear(0, 0, 0, 0);

} // namespace

class TestCircularAvatar : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pixels_data()
    {
        QTest::addColumn<QImage>("source");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<Probes>("probes");

        const QColor red(Qt::red), green(Qt::green), blue(Qt::blue), yellow(Qt::yellow);

        // The corner probes lie outside the inscribed circle, but (100, 6) lies inside it: that
        // point is about 125 px from the centre (128, 128), under the 128 px radius, while (2, 2)
        // is about 178 px away.
        QTest::newRow("square fills the circle, top-left origin, clear corners")
            << quadrants(200) << 1.0 << QPointF()
            << Probes {{{70, 70}, red}, {{186, 70}, green}, {{70, 186}, blue}, {{186, 186}, yellow},
                   {{100, 6}, red}, {{2, 2}, kClear}, {{253, 2}, kClear}, {{2, 253}, kClear},
                   {{253, 253}, kClear}};
        QTest::newRow("large square, same picture") << quadrants(
            1000) << 1.0 << QPointF() << Probes {{{70, 70}, red}, {{186, 186}, yellow}, {{2, 2}, kClear}};
        QTest::newRow("landscape shows its central square")
            << bands(QSize(400, 200)) << 1.0 << QPointF() << Probes {{{4, 128}, green}, {{251, 128}, green}};
        QTest::newRow("portrait shows its central square")
            << bands(QSize(200, 400)) << 1.0 << QPointF() << Probes {{{128, 4}, green}, {{128, 251}, green}};
        QTest::newRow("landscape zoomed out shows its bands")
            << bands(QSize(400, 200)) << 0.5 << QPointF()
            << Probes {{{50, 128}, red}, {{128, 128}, green}, {{206, 128}, blue}, {{128, 50}, kClear}};
        // Half of the 256 px output is 128 px, centred from 64 to 192, so 66 and 189 fall inside
        // and 60 and 196 fall just outside.
        QTest::newRow("scale 0.5 covers the central 128 px")
            << solid(QSize(100, 100)) << 0.5 << QPointF()
            << Probes {{{66, 128}, green}, {{189, 128}, green}, {{60, 128}, kClear}, {{196, 128}, kClear},
                   {{128, 60}, kClear}};
        QTest::newRow("moved right leaves a 64 px band at the left")
            << solid(QSize(100, 100)) << 1.0 << QPointF(60, 0)
            << Probes {{{58, 128}, kClear}, {{70, 128}, green}, {{250, 128}, green}};
        QTest::newRow("moved down leaves a band at the top")
            << solid(QSize(100, 100)) << 1.0 << QPointF(0, 60)
            << Probes {{{128, 58}, kClear}, {{128, 70}, green}, {{128, 250}, green}};
        QTest::newRow("zoomed in on the top-left quadrant")
            << quadrants(200) << 2.0 << QPointF(120, 120)
            << Probes {{{128, 128}, red}, {{30, 128}, red}, {{128, 226}, red}};
        QTest::newRow("moved far away is all clear")
            << solid(QSize(100, 100)) << 1.0 << QPointF(-1000, 300) << Probes {{{128, 128}, kClear}};
    }
    void pixels()
    {
        QFETCH(QImage, source);
        QFETCH(double, scale);
        QFETCH(QPointF, offset);
        QFETCH(Probes, probes);
        const QImage output = renderCircularAvatar(source, scale, offset);
        QCOMPARE(output.size(), QSize(256, 256));
        QVERIFY(output.hasAlphaChannel());
        for (const auto &[point, colour] : probes) {
            const QColor actual = output.pixelColor(point);
            // Each failure message names the probe point and the actual value, so a failing row
            // shows which pixel differs.
            if (colour.alpha() == 0)
                QVERIFY2(actual.alpha() == 0,
                    qPrintable(QStringLiteral("(%1,%2) alpha %3")
                                   .arg(point.x())
                                   .arg(point.y())
                                   .arg(actual.alpha())));
            else
                QVERIFY2(actual == colour,
                    qPrintable(QStringLiteral("(%1,%2) is %3, expected %4")
                                   .arg(point.x())
                                   .arg(point.y())
                                   .arg(actual.name(QColor::HexArgb), colour.name(QColor::HexArgb))));
        }
    }

    void nullSourceGivesClearImage()
    {
        // A null source still yields a full-size output that is transparent at its centre.
        const QImage output = renderCircularAvatar(QImage(), 1.0, QPointF());
        QCOMPARE(output.size(), QSize(256, 256));
        QCOMPARE(output.pixelColor(128, 128).alpha(), 0);
    }
};

// QTEST_MAIN creates the application object that the painting in these tests runs under.
QTEST_MAIN(TestCircularAvatar)
#include "tst_CircularAvatar.moc"

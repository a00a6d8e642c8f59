#include "ui/common/BubbleShape.h"

#include <QTest>

namespace {

// The path's on-curve points in order (a quadratic segment is stored as one cubic).
QList<QPointF> anchors(const QPainterPath &path)
{
    QList<QPointF> points;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.type != QPainterPath::CurveToDataElement)
            points.append(QPointF(e.x, e.y));
        else if (i + 1 == path.elementCount()
            || path.elementAt(i + 1).type != QPainterPath::CurveToDataElement)
            points.append(QPointF(e.x, e.y));
    }
    return points;
}

bool near(const QPointF &a, const QPointF &b)
{
    return qAbs(a.x() - b.x()) < 0.01 && qAbs(a.y() - b.y()) < 0.01;
}

int indexOf(const QList<QPointF> &points, const QPointF &point, int from = 0)
{
    for (int i = from; i < points.size(); ++i) {
        if (near(points.at(i), point))
            return i;
    }
    return -1;
}

} // namespace

class TestBubbleShape : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void outlineFollowsTheGeometry_data()
    {
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("ordinary") << QSizeF(200, 60);
        QTest::newRow("very tall") << QSizeF(300, 2000);
        QTest::newRow("thinking indicator, 27 high") << QSizeF(60, 27);
    }
    void outlineFollowsTheGeometry()
    {
        QFETCH(QSizeF, size);
        const qreal w = size.width(), h = size.height(), t = 10, r = 12;
        const QPainterPath path = BubbleShape::path(size);
        const QList<QPointF> points = anchors(path);

        // The corners and edges, clockwise from the top edge, then the tail, in this order.
        const QList<QPointF> expected {
            {t + r, 0},
            {w - r, 0},
            {w, r},
            {w, h - r},
            {w - r, h},
            {t + r, h},
            {t, h - r},
            {t, 18},
            {0, 10},
            {t, 13},
            {t, r},
        };
        int at = 0;
        for (const QPointF &point : expected) {
            const int found = indexOf(points, point, at);
            QVERIFY2(
                found >= at, qPrintable(QStringLiteral("missing (%1, %2)").arg(point.x()).arg(point.y())));
            at = found;
        }
        QCOMPARE(path.elementAt(0).type, QPainterPath::MoveToElement);
        QVERIFY(near(points.first(), QPointF(t + r, 0)));
        QVERIFY(near(points.last(), QPointF(t + r, 0))); // closed where it began

        // The tail's tip pokes out of the body on the left, near the top, at any height.
        const QRectF bounds = path.boundingRect();
        QVERIFY(qAbs(bounds.left()) < 0.01);
        QVERIFY(path.contains(QPointF(0.8, 11.5)));
        QVERIFY(!path.contains(QPointF(2, 25)));
        QVERIFY(path.contains(QPointF(w / 2, h / 2)));
        QVERIFY(!path.contains(QPointF(t + 1, 1))); // the rounded top-left corner
    }

    void shortBubbleRunsDownToTheTail()
    {
        // Below 30 high the left edge goes down from y = H - r (15) to the tail at 18.
        const QPainterPath path = BubbleShape::path(QSizeF(60, 27));
        const QList<QPointF> points = anchors(path);
        const int edge = indexOf(points, QPointF(10, 15));
        QVERIFY(edge >= 0);
        QVERIFY(near(points.at(edge + 1), QPointF(10, 18)));
    }
};

QTEST_MAIN(TestBubbleShape)
#include "tst_BubbleShape.moc"

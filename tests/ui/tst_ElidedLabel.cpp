/*
 * Tests ElidedLabel, which shows as much of its full text as fits its width. It cuts with an
 * ellipsis on the side its elide mode names, shows line breaks as spaces, and gives the full text
 * as its tooltip only while cut. One test shrinks a label to two thirds of its text width and then
 * widens it back. The other checks that, in a layout, the label asks for its whole text yet can be
 * squeezed.
 */
#include "ui/common/ElidedLabel.h"

#include <QHBoxLayout>
#include <QTest>

class TestElidedLabel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Narrower than its text, it keeps the side its mode keeps and says the whole in its help.
    void cutsToItsWidth_data()
    {
        QTest::addColumn<Qt::TextElideMode>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        const QString path = QStringLiteral("~/projects/共有デザインデータ_2026年度版_最終");
        // ElideRight keeps the start, while ElideMiddle keeps both ends.
        QTest::newRow("end") << Qt::ElideRight << path << QStringLiteral("~/pro") << QStringLiteral("…");
        QTest::newRow("middle") << Qt::ElideMiddle << path << QStringLiteral("~/pro")
                                << QStringLiteral("最終");
        // The newline shows as a space, so the kept start includes that space.
        QTest::newRow("line breaks as spaces")
            << Qt::ElideRight << QStringLiteral("設計メモ\n二行目の説明がここに続きます")
            << QStringLiteral("設計メモ ") << QStringLiteral("…");
    }
    void cutsToItsWidth()
    {
        QFETCH(Qt::TextElideMode, mode);
        QFETCH(QString, text);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QWidget host;
        host.resize(800, 60);
        auto &label = *new ElidedLabel(text, mode, &host);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // Two thirds of the full width forces a cut in any font. The new label text may arrive
        // later, hence the QTRY below.
        label.resize(label.fontMetrics().horizontalAdvance(text) * 2 / 3, label.sizeHint().height());
        QTRY_VERIFY(label.text().contains(QStringLiteral("…")));
        QVERIFY(label.text().startsWith(start));
        QVERIFY(label.text().endsWith(end));
        QVERIFY(label.fontMetrics().horizontalAdvance(label.text()) <= label.width());
        QCOMPARE(label.toolTip(), text);
        QCOMPARE(label.fullText(), text);

        // Given room again, it shows the whole (one-line) text and no help text.
        label.resize(label.sizeHint().width(), label.height());
        // sizeHint is the width of the whole one-line text, so nothing is cut once the label
        // reaches it.
        QTRY_COMPARE(label.width(), label.sizeHint().width());
        QCOMPARE(label.text(), QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        QVERIFY(label.toolTip().isEmpty());
    }

    // In a row with room, it asks for its whole text; squeezed, it gives way down to nothing.
    void asksForItsWholeTextButTakesLess()
    {
        QWidget row;
        auto *layout = new QHBoxLayout(&row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *label = new ElidedLabel(QStringLiteral("extra"), &row);
        layout->addWidget(label);
        layout->addStretch(1);
        row.resize(400, 40);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QCOMPARE(label->text(), QStringLiteral("extra"));
        // A zero minimum width lets the layout squeeze the label below its text, which the narrow
        // row below relies on.
        QCOMPARE(label->minimumSizeHint().width(), 0);

        label->setFullText(QStringLiteral("共有デザインデータ_2026年度版_最終のとても長いフォルダ名"));
        row.resize(120, 40);
        QTRY_VERIFY(label->width() <= 120);
        QVERIFY(label->text().endsWith(QStringLiteral("…")));
    }
};

QTEST_MAIN(TestElidedLabel)
#include "tst_ElidedLabel.moc"

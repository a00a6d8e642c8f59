/*
 * Checks TextMetrics against QFontMetrics on Latin, narrow-letter, kana and emoji-mixed samples.
 * The measured line height must cover both the font's own height and the ink's bounding box. The
 * measured advance must be wide enough that eliding to it leaves the text untouched at three
 * weights. Empty text must measure exactly the font's height.
 */
#include "ui/common/TextMetrics.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTest>

class TestTextMetrics : public QObject
{
    Q_OBJECT

private:
    // Fills the data table that both tests share, so each sample goes through the height check and
    // the width check alike.
    static void texts()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pixelSize");
        QTest::newRow("Latin") << "extra" << 12;
        QTest::newRow("narrow letters") << "lib-ii" << 12;
        QTest::newRow("katakana, small") << "ロボット" << 10;
        QTest::newRow("hiragana") << "ゆうと" << 12;
        QTest::newRow("mixed with an emoji") << "ハルカ reacted 👍" << 12;
    }

private Q_SLOTS:
    // A box of the measured height holds the text's ink, whichever fonts draw it.
    void lineHeightHoldsTheInk_data() { texts(); }
    void lineHeightHoldsTheInk()
    {
        QFETCH(QString, text);
        QFETCH(int, pixelSize);
        QFont font = QApplication::font();
        font.setPixelSize(pixelSize);
        const QFontMetrics metrics(font);
        const int height = TextMetrics::lineHeight(text, font);
        QVERIFY(height >= metrics.height());
        QVERIFY2(height >= metrics.boundingRect(text).height(),
            qPrintable(QStringLiteral("%1 < %2").arg(height).arg(metrics.boundingRect(text).height())));
    }

    // A box of the measured width shows the text whole.
    void advanceHoldsTheText_data() { texts(); }
    void advanceHoldsTheText()
    {
        QFETCH(QString, text);
        QFETCH(int, pixelSize);
        for (const QFont::Weight weight : {QFont::Normal, QFont::Medium, QFont::Bold}) {
            QFont font = QApplication::font();
            font.setPixelSize(pixelSize);
            font.setWeight(weight);
            // elidedText hands the string back unchanged only when it fits the given width, so an
            // advance that falls short shows up as elided text.
            QCOMPARE(
                QFontMetrics(font).elidedText(text, Qt::ElideRight, TextMetrics::advance(text, font)), text);
        }
    }

    void emptyTextIsTheFontsHeight()
    {
        QCOMPARE(TextMetrics::lineHeight(QString(), QApplication::font()),
            QFontMetrics(QApplication::font()).height());
    }
};

QTEST_MAIN(TestTextMetrics)
#include "tst_TextMetrics.moc"

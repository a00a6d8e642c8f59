/*
 * Tests AvatarView's static render() and its widget form. Presets draw their background colour and
 * an SVG mark in a circle. Custom files are cropped to cover the circle from their centre. Missing
 * or broken files, and names carrying a path, fall back to the default avatar's mark on the custom
 * colour. Decoded files are cached per size, and init() clears that cache so decodeCount()
 * differences count only reads made during the current test.
 */
#include "support/TempAppEnvironment.h"
#include "ui/agents/AvatarFiles.h"
#include "ui/agents/AvatarView.h"

#include <QDir>
#include <QPainter>
#include <QTest>

namespace {

// Red, then a green central square, then blue, along the longer side.
QImage bands(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::green);
    QPainter painter(&image);
    // For 300×100 the band is 100, so red covers x 0..99, green 100..199 and blue 200..299; a
    // square gives band 0 and is all green.
    const int band = (size.width() - size.height()) / 2;
    painter.fillRect(0, 0, band, size.height(), Qt::red);
    painter.fillRect(size.width() - band, 0, band, size.height(), Qt::blue);
    return image;
}

QString writeCustom(const QString &name, const QImage &image)
{
    QDir().mkpath(AvatarFiles::folder());
    const QString path = AvatarFiles::customImagePath(name);
    image.save(path, "PNG");
    return path;
}

bool near(QColor a, QColor b)
{
    // A difference under 12 per channel absorbs anti-aliasing and the colour blending from
    // scaling.
    return qAbs(a.red() - b.red()) < 12 && qAbs(a.green() - b.green()) < 12 && qAbs(a.blue() - b.blue()) < 12;
}

} // namespace

class TestAvatarView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { AvatarView::clearCache(); }

    void presetDrawsColourAndMarkInACircle_data()
    {
        QTest::addColumn<QString>("id");
        for (const AgentAvatar::Preset &preset : AgentAvatar::presets())
            QTest::newRow(qPrintable(preset.name)) << preset.name;
    }
    void presetDrawsColourAndMarkInACircle()
    {
        QFETCH(QString, id);
        // Each preset needs an avatar-<name>.svg resource.
        QVERIFY(QFile::exists(QStringLiteral(":/colloquin/avatars/avatar-") + id + QStringLiteral(".svg")));
        const AgentAvatar avatar = AgentAvatar::preset(id);
        const QImage image = AvatarView::render(avatar, 64);
        QCOMPARE(image.size(), QSize(64, 64));
        // Outside the circle: clear. Inside at the rim: the preset's colour.
        QCOMPARE(image.pixelColor(1, 1).alpha(), 0);
        QCOMPARE(image.pixelColor(62, 62).alpha(), 0);
        QVERIFY(near(image.pixelColor(32, 1), QColor::fromString(avatar.backgroundColorHex())));
        // The mark is drawn: some pixel inside differs from the background.
        int marked = 0;
        // Counts, over the central 32×32 block, pixels that differ from the rim colour; more than
        // 50 means a mark was drawn.
        for (int y = 16; y < 48; ++y)
            for (int x = 16; x < 48; ++x)
                marked += image.pixelColor(x, y) != image.pixelColor(32, 1);
        QVERIFY(marked > 50);
    }

    void customImageCoversTheCircleWithItsCentre()
    {
        TempAppEnvironment env;
        writeCustom(QStringLiteral("wide.png"), bands(QSize(300, 100)));
        // At 40 px the 100 px height scales to 40, so the 300 px width becomes 120 and only its
        // middle 40 px, the green square, lands in the circle.
        const QImage image = AvatarView::render(AgentAvatar::custom(QStringLiteral("wide.png")), 40);
        // Only the central 100 × 100 part shows: green at the middle and at both sides.
        QVERIFY(near(image.pixelColor(20, 20), Qt::green));
        QVERIFY(near(image.pixelColor(2, 20), Qt::green));
        QVERIFY(near(image.pixelColor(37, 20), Qt::green));
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
    }

    void missingOrBrokenCustomFileDrawsTheRobot_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << QStringLiteral("gone.png");
        QTest::newRow("not an image") << QStringLiteral("text.png");
        // Three fallback cases: no file at all, a text file under a .png name, and a name that
        // climbs out of the folder.
        QTest::newRow("path, not a name") << QStringLiteral("../escape.png");
    }
    void missingOrBrokenCustomFileDrawsTheRobot()
    {
        QFETCH(QString, name);
        TempAppEnvironment env;
        QDir().mkpath(AvatarFiles::folder());
        QFile text(AvatarFiles::folder() + QStringLiteral("/text.png"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("hello");
        text.close();
        // The default avatar supplies the reference mark.
        const QImage robot = AvatarView::render(AgentAvatar(), 48);
        const QImage drawn = AvatarView::render(AgentAvatar::custom(name), 48);
        // The robot's mark over the custom colour.
        QVERIFY(near(drawn.pixelColor(24, 24), robot.pixelColor(24, 24)));
        QVERIFY(near(
            drawn.pixelColor(24, 1), QColor::fromString(QString::fromLatin1(AgentAvatar::kCustomColor))));
    }

    void cacheDecodesOncePerSizeAndRereadsAReplacedFile()
    {
        TempAppEnvironment env;
        const QString path = writeCustom(QStringLiteral("me.png"), bands(QSize(30, 30)));
        const AgentAvatar avatar = AgentAvatar::custom(QStringLiteral("me.png"));
        // Counts are taken relative to this point. Two renders at 32 decode once, and a new size
        // decodes again.
        const int before = AvatarView::decodeCount();
        AvatarView::render(avatar, 32);
        AvatarView::render(avatar, 32);
        QCOMPARE(AvatarView::decodeCount(), before + 1);
        AvatarView::render(avatar, 64);
        QCOMPARE(AvatarView::decodeCount(), before + 2);

        // Replaced by a picture of another size and colour: read again.
        QImage red(50, 50, QImage::Format_RGB32);
        red.fill(Qt::red);
        // The file is replaced by a 50×50 red image, and a render at the already cached size 32
        // shows red, so the cache picks up the replaced file.
        QVERIFY(QFile::remove(path));
        writeCustom(QStringLiteral("me.png"), red);
        QVERIFY(near(AvatarView::render(avatar, 32).pixelColor(16, 16), Qt::red));
    }

    void widgetKeepsItsSizeAndPaints()
    {
        AvatarView view(AgentAvatar::preset(QStringLiteral("cat")), 32);
        QCOMPARE(view.size(), QSize(32, 32));
        const QImage shot = view.grab().toImage();
        // The widget keeps its fixed 32 px size; its top rim shows the preset colour, and
        // setAvatar() repaints with the new one.
        QVERIFY(near(shot.pixelColor(16, 1), QColor::fromString(QStringLiteral("#f59e0b"))));
        view.setAvatar(AgentAvatar::preset(QStringLiteral("ghost")));
        QVERIFY(near(view.grab().toImage().pixelColor(16, 1), QColor::fromString(QStringLiteral("#94a3b8"))));
    }
};

QTEST_MAIN(TestAvatarView)
#include "tst_AvatarView.moc"

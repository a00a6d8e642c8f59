#include "model/SessionPurpose.h"
#include "model/SessionSettingsPresets.h"
#include "ui/common/Icons.h"
#include "ui/export/ExportFileFormat.h"

#include <QApplication>
#include <QImage>
#include <QTest>

namespace {

// Returns the number of drawn pixels, and whether every one of them has `colour`'s hue.
int drawnPixels(const QIcon &icon, const QColor &colour, bool *allTinted)
{
    const QImage image = icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    *allTinted = true;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() < 200)
                continue;
            ++count;
            if (qAbs(pixel.red() - colour.red()) > 8 || qAbs(pixel.green() - colour.green()) > 8
                || qAbs(pixel.blue() - colour.blue()) > 8)
                *allTinted = false;
        }
    }
    return count;
}

} // namespace

class TestIcons : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everySymbolTheScreensNameIsDrawn_data()
    {
        QTest::addColumn<QString>("name");
        const QStringList names {"archivebox", "arrow.clockwise",
            "arrow.trianglehead.counterclockwise.rotate.90", "arrow.up.circle.fill", "arrow.uturn.backward",
            "brain", "bubble.left.and.bubble.right", "checkmark", "checkmark.circle.fill", "chevron.down",
            "chevron.left.forwardslash.chevron.right", "chevron.up", "crown", "crown.fill", "doc", "doc.fill",
            "doc.on.doc", "doc.richtext", "doc.text", "exclamationmark.triangle.fill", "face.smiling", "film",
            "folder", "folder.fill", "gearshape", "hammer", "info.circle.fill", "magnifyingglass",
            "moon.zzz.fill", "paperclip", "pencil", "person.badge.minus", "photo", "plus.circle",
            "questionmark.circle", "speaker.slash", "speaker.slash.fill", "speaker.wave.2",
            "square.and.arrow.up", "stop.circle.fill", "terminal", "trash", "xmark.circle.fill"};
        for (const char *name : {"arrow.right", "checkmark.circle", "chevron.left", "chevron.right",
                 "lock.fill", "person.2", "person.3.fill", "square.and.pencil"})
            QTest::newRow(name) << QString::fromLatin1(name);
        for (const SessionSettingsPreset &preset : SessionSettingsPresets::all())
            QTest::newRow(qPrintable("preset " + preset.id)) << preset.icon;
        for (const QString &name : names)
            QTest::newRow(qPrintable(name)) << name;
        QTest::newRow("chevron.right") << QStringLiteral("chevron.right");
        for (const SessionPurpose &purpose : SessionPurpose::allCases())
            QTest::newRow(qPrintable("purpose " + purpose.rawValue())) << purpose.icon();
        // The settings window's tabs.
        for (const char *name : {"gear", "network", "person.badge.shield.checkmark", "slider.horizontal.3"})
            QTest::newRow(name) << QString::fromLatin1(name);
        for (const char *name : {"play.fill", "person.crop.rectangle.stack", "cloud", "cpu"})
            QTest::newRow(name) << QString::fromLatin1(name);
        // The agent creation wizard's.
        for (const char *name : {"dice.fill", "lightbulb.fill", "exclamationmark.triangle", "server.rack",
                 "arrowtriangle.left.fill"})
            QTest::newRow(name) << QString::fromLatin1(name);
        // The connector set-up sheet's (the ones no other screen lists above).
        for (const char *name :
            {"xmark.circle", "circle.fill", "key.fill", "rectangle.portrait.and.arrow.right", "info.circle"})
            QTest::newRow(name) << QString::fromLatin1(name);
        for (const ExportFormat format : ExportFormat::allCases())
            QTest::newRow(qPrintable("export " + format.rawValue())) << ExportFileFormat::of(format).icon;
        for (const char *name : {"xmark", "square.and.arrow.down"})
            QTest::newRow(name) << QString::fromLatin1(name);
        // The onboarding's.
        for (const char *name : {"bubble.left.and.bubble.right.fill", "wrench.and.screwdriver", "bolt.fill",
                 "shuffle", "checkmark.seal.fill"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void everySymbolTheScreensNameIsDrawn()
    {
        QFETCH(QString, name);
        QVERIFY(Icons::contains(name));
        const QColor red(220, 20, 30);
        bool tinted = false;
        QVERIFY(drawnPixels(Icons::icon(name, red), red, &tinted) > 20);
        QVERIFY(tinted);
    }

    void defaultColourIsTheTextColourAtPaintTime()
    {
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::WindowText, QColor(10, 200, 10));
        QApplication::setPalette(palette);
        const QIcon icon = Icons::icon(QStringLiteral("trash"));
        bool tinted = false;
        QVERIFY(drawnPixels(icon, QColor(10, 200, 10), &tinted) > 20);
        QVERIFY(tinted);
        // The same icon object follows a later palette.
        palette.setColor(QPalette::WindowText, QColor(10, 10, 200));
        QApplication::setPalette(palette);
        QVERIFY(drawnPixels(icon, QColor(10, 10, 200), &tinted) > 20);
        QVERIFY(tinted);
    }

    void unknownNameGivesAnEmptyIcon()
    {
        QTest::ignoreMessage(QtWarningMsg, "No symbol named no.such.symbol");
        QVERIFY(Icons::icon(QStringLiteral("no.such.symbol")).isNull());
        QVERIFY(!Icons::appIcon().isNull());
        QVERIFY(!Icons::appIcon().pixmap(64, 64).isNull());
    }
};

QTEST_MAIN(TestIcons)
#include "tst_Icons.moc"

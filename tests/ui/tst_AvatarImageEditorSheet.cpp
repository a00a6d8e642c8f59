/*
 * Drives AvatarImageEditorSheet end to end. Each test opens the sheet and answers its file dialog
 * with a prepared source image. It then waits for sourceLoaded from the background read, and only
 * after that drags the crop area, moves the scale slider or presses keys. openWith() has to come
 * before any crop or apply step, because the apply button and the circular mask stay off until a
 * source has been read. The results are checked in the avatar folder. Written avatars are 256 px
 * squares cut from the 240 px circle, so every on-screen distance grows by 256/240 in the file.
 * One last test paints CircularMaskOverlay alone over a white backdrop.
 */
#include "support/PngHeader.h"
#include "support/TempAppEnvironment.h"
#include "ui/agents/AvatarCropArea.h"
#include "ui/agents/AvatarFiles.h"
#include "ui/agents/AvatarImageEditorSheet.h"
#include "ui/agents/CircularMaskOverlay.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Types `path` into the dialog's file name field, as selectFile() leaves the field alone while
// it has the focus.
void typeFileName(QFileDialog *dialog, const QString &path)
{
    // When no line edit by that name exists, selectFile() is the only way left to hand over the
    // path.
    if (auto *field = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
        field->setText(path);
    else
        dialog->selectFile(path);
}

// A square picture with red, green, blue and yellow quadrants.
QImage quadrants(int side)
{
    // Each quadrant has its own colour, so a pixel in the output tells which part of the source
    // the circle kept. With side 200, h is 100 and red covers 0..99 on both axes. For an odd side
    // the right and bottom quadrants take the extra pixel, since they span side - h.
    QImage image(side, side, QImage::Format_RGB32);
    QPainter painter(&image);
    const int h = side / 2;
    painter.fillRect(0, 0, h, h, Qt::red);
    painter.fillRect(h, 0, side - h, h, Qt::green);
    painter.fillRect(0, h, h, side - h, Qt::blue);
    painter.fillRect(h, h, side - h, side - h, Qt::yellow);
    return image;
}

void sendMouse(QWidget *widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons)
{
    // The event's button is always the left one, while `buttons` is the state after the event, so
    // a release passes Qt::NoButton.
    QMouseEvent event(type, at, widget->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

void drag(QWidget *widget, QPointF from, QPointF to)
{
    sendMouse(widget, QEvent::MouseButtonPress, from, Qt::LeftButton);
    // A midpoint move comes first, so the area sees movement with the button held before the final
    // point arrives.
    sendMouse(widget, QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseMove, to, Qt::LeftButton);
    sendMouse(widget, QEvent::MouseButtonRelease, to, Qt::NoButton);
}

} // namespace

class TestAvatarImageEditorSheet : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempAppEnvironment> m_env;
    // Holds the source images the tests write; it lives as long as the test object, so a later
    // test saving q.png overwrites the earlier one.
    QTemporaryDir m_sources;

    // Lists files only, so an empty result means no avatar was written; a folder that does not
    // exist also yields an empty list.
    QStringList storedAvatars() { return QDir(AvatarFiles::folder()).entryList(QDir::Files); }

    QString writeSource(const QString &name, const QImage &image, const char *format)
    {
        const QString path = m_sources.filePath(name);
        // Returns an empty string when the image cannot be saved.
        return image.save(path, format) ? path : QString();
    }

    // Shows the sheet and answers its file dialog with `path`; true once the dialog was there.
    bool openWith(AvatarImageEditorSheet &sheet, const QString &path)
    {
        sheet.open();
        // The dialog is checked for only after open() returns, so this polls for up to 5 s rather
        // than testing once.
        if (!QTest::qWaitFor([&] { return sheet.fileDialog() && sheet.fileDialog()->isVisible(); }, 5000)) {
            qWarning("no file dialog");
            return false;
        }
        // The spy exists before accept(), so a sourceLoaded emitted during accept() itself is
        // still recorded.
        QSignalSpy loaded(&sheet, &AvatarImageEditorSheet::sourceLoaded);
        typeFileName(sheet.fileDialog(), path);
        // QFileDialog::accept() is protected, hence the call through QDialog.
        static_cast<QDialog *>(sheet.fileDialog())->accept();
        // A quick worker may finish before the wait begins.
        if (loaded.isEmpty() && !loaded.wait(10000)) {
            qWarning("no source read");
            return false;
        }
        return true;
    }

private Q_SLOTS:
    // Rebuilt before every test function and dropped after it, so each test runs with its own
    // TempAppEnvironment.
    void init() { m_env = std::make_unique<TempAppEnvironment>(); }
    void cleanup() { m_env.reset(); }

    void asksForAnImageOnceShownAndCancellingChangesNothing()
    {
        const AgentAvatar before = AgentAvatar::preset(QStringLiteral("owl"));
        AvatarImageEditorSheet sheet(before);
        QSignalSpy changed(&sheet, &AvatarImageEditorSheet::avatarChanged);
        QCOMPARE(sheet.size(), QSize(400, 460));
        sheet.open();
        QVERIFY(sheet.isVisible());
        QVERIFY(!sheet.applyButton()->isEnabled());
        // Before a source is read the circle stays hidden and apply is disabled, so the Return
        // press below leaves the sheet open.
        QVERIFY(!sheet.cropArea()->mask()->isVisible());
        QTRY_VERIFY(sheet.fileDialog());
        QFileDialog *dialog = sheet.fileDialog();
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFile);
        QCOMPARE(dialog->mimeTypeFilters(),
            (QStringList {QStringLiteral("image/png"), QStringLiteral("image/jpeg")}));
        QTest::keyClick(&sheet, Qt::Key_Return); // nothing to apply yet
        QVERIFY(sheet.isVisible());
        // Rejecting the file dialog closes the whole sheet as rejected, leaving the avatar, the
        // signal count and the folder as they were.
        dialog->reject();
        QTRY_VERIFY(!sheet.isVisible());
        QCOMPARE(sheet.result(), int(QDialog::Rejected));
        QCOMPARE(sheet.avatar(), before);
        QCOMPARE(changed.size(), 0);
        QVERIFY(storedAvatars().isEmpty());
    }

    void applyWritesWhatTheCircleShowsAndHandsBackTheAvatar()
    {
        AvatarImageEditorSheet sheet(AgentAvatar {});
        QSignalSpy changed(&sheet, &AvatarImageEditorSheet::avatarChanged);
        QVERIFY(openWith(sheet, writeSource(QStringLiteral("q.png"), quadrants(200), "png")));
        QVERIFY(sheet.applyButton()->isEnabled());
        QVERIFY(sheet.cropArea()->mask()->isVisible());
        // The 200 px source is scaled to fill the 240 px circle, and centred it leaves 30 px on
        // each side of the area.
        QCOMPARE(sheet.cropArea()->mask()->cropSize(), 240);
        // The mask ignores the mouse, so drags go through to the crop area beneath it.
        QVERIFY(sheet.cropArea()->mask()->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(sheet.cropArea()->imageRect(), QRectF(30, 30, 240, 240));

        QTest::keyClick(&sheet, Qt::Key_Return);
        QVERIFY(!sheet.isVisible());
        QCOMPARE(sheet.result(), int(QDialog::Accepted));
        QCOMPARE(changed.size(), 1);
        QVERIFY(sheet.avatar().isCustom());
        const QString name = sheet.avatar().source().value;
        // The stored name is 40 characters long, ends in .png and is the only file in the folder
        // afterwards.
        QCOMPARE(name.size(), 40);
        QVERIFY(name.endsWith(QStringLiteral(".png")));
        QCOMPARE(storedAvatars(), QStringList {name});
        const QImage written(AvatarFiles::customImagePath(name));
        // The 240 px circle is written at 256 × 256, where the quadrant border falls at 128.
        // Corners (2,2) and (253,253) lie outside the circle and are transparent. (80,80) falls in
        // the red top-left quadrant and (176,176) in the yellow bottom-right one.
        QCOMPARE(written.size(), QSize(256, 256));
        QCOMPARE(qAlpha(written.pixel(2, 2)), 0);
        QCOMPARE(qAlpha(written.pixel(253, 253)), 0);
        QCOMPARE(QColor(written.pixel(80, 80)), QColor(Qt::red));
        QCOMPARE(QColor(written.pixel(176, 176)), QColor(Qt::yellow));
    }

    // A point of (-1, -1) in clearPixel or shownPixel skips that check. The plain 400 px source
    // fills the 240 px circle at slider value 100, so value 50 gives 120 px and 200 gives 480 px.
    void dragsAndZoomChangeTheCrop_data()
    {
        QTest::addColumn<QPointF>("from");
        QTest::addColumn<QPointF>("to");
        QTest::addColumn<int>("sliderValue");
        QTest::addColumn<QPointF>("offset");
        QTest::addColumn<QPoint>("clearPixel");
        QTest::addColumn<QPoint>("shownPixel");
        // 60 px right leaves a transparent band 64 px wide at the left of the circle.
        QTest::newRow("dragged right") << QPointF(150, 150) << QPointF(210, 150) << 100 << QPointF(60, 0)
                                       << QPoint(40, 128) << QPoint(80, 128);
        // The offset is not clamped: 800 px down moves the image right out of the circle, so the
        // output centre is clear and no shown pixel is checked.
        QTest::newRow("dragged far beyond the area") << QPointF(100, 100) << QPointF(100, 900) << 100
                                                     << QPointF(0, 800) << QPoint(128, 128) << QPoint(-1, -1);
        // A 6 px move on each axis leaves the offset at zero, so the image still fills the output
        // out to (10,128).
        QTest::newRow("shorter than the minimum drag") << QPointF(150, 150) << QPointF(156, 156) << 100
                                                       << QPointF(0, 0) << QPoint(-1, -1) << QPoint(10, 128);
        // At half size the image spans the central 120 px of the area: a drag starting beside it
        // moves nothing, and the output shows it in the central 128 px only.
        QTest::newRow("half size, drag beside the image")
            << QPointF(40, 40) << QPointF(120, 120) << 50 << QPointF(0, 0) << QPoint(40, 128)
            << QPoint(128, 128);
        // At 200 the image spans 480 px, from -90 to 390. Moved 120 px up it spans -210 to 270 and
        // still covers the circle's 30..270, so (128,20) near the top stays opaque.
        QTest::newRow("zoomed in, dragged up") << QPointF(150, 150) << QPointF(150, 30) << 200
                                               << QPointF(0, -120) << QPoint(-1, -1) << QPoint(128, 20);
    }
    void dragsAndZoomChangeTheCrop()
    {
        QFETCH(QPointF, from);
        QFETCH(QPointF, to);
        QFETCH(int, sliderValue);
        QFETCH(QPointF, offset);
        QFETCH(QPoint, clearPixel);
        QFETCH(QPoint, shownPixel);
        QImage plain(400, 400, QImage::Format_RGB32);
        plain.fill(Qt::darkCyan);
        AvatarImageEditorSheet sheet(AgentAvatar {});
        QVERIFY(openWith(sheet, writeSource(QStringLiteral("p.jpg"), plain, "jpeg")));
        sheet.scaleSlider()->setValue(sliderValue);
        // The sheet's scale is the slider value divided by 100.
        QCOMPARE(sheet.scale(), sliderValue / 100.0);
        drag(sheet.cropArea(), from, to);
        QCOMPARE(sheet.cropArea()->offset(), offset);
        // Once the button is released, the drag offset is folded into offset() and reset to zero.
        QCOMPARE(sheet.cropArea()->dragOffset(), QPointF());

        // Called directly rather than through the button; the sheet still closes and writes the
        // file.
        sheet.apply();
        QVERIFY(!sheet.isVisible());
        const QImage written(AvatarFiles::customImagePath(sheet.avatar().source().value));
        QCOMPARE(written.size(), QSize(256, 256));
        if (clearPixel.x() >= 0)
            QCOMPARE(qAlpha(written.pixel(clearPixel)), 0);
        if (shownPixel.x() >= 0)
            QCOMPARE(qAlpha(written.pixel(shownPixel)), 255);
    }

    void dragInProgressMovesTheImageOnly()
    {
        AvatarImageEditorSheet sheet(AgentAvatar {});
        QVERIFY(openWith(sheet, writeSource(QStringLiteral("q.png"), quadrants(300), "png")));
        AvatarCropArea *area = sheet.cropArea();
        sendMouse(area, QEvent::MouseButtonPress, QPointF(150, 150), Qt::LeftButton);
        sendMouse(area, QEvent::MouseMove, QPointF(180, 170), Qt::LeftButton);
        // While the button is held, only dragOffset() follows the mouse: (180,170) minus (150,150)
        // gives (30,20), and offset() stays zero.
        QCOMPARE(area->dragOffset(), QPointF(30, 20));
        QCOMPARE(area->offset(), QPointF());
        // imageRect() already includes the pending drag: the fitted rect at (30,30) plus (30,20)
        // gives (60,50).
        QCOMPARE(area->imageRect(), QRectF(60, 50, 240, 240));
        sendMouse(area, QEvent::MouseButtonRelease, QPointF(180, 170), Qt::NoButton);
        QCOMPARE(area->offset(), QPointF(30, 20));
        // The zoom keeps the image's centre where it is.
        sheet.scaleSlider()->setValue(200);
        // The centre stays at (30+30+120, 30+20+120) = (180,170). With the size doubled to 480,
        // the top-left becomes 180-240 = -60 and 170-240 = -70.
        QCOMPARE(area->imageRect(), QRectF(-60, -70, 480, 480));
    }

    // Each row writes raw bytes under the given name. The size row uses a PNG header claiming
    // width 8193, one past the 8192 cap in the warning, so the file can be refused from its header
    // alone.
    void unreadableOrOversizedSourceWarnsThenCloses_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("warning");
        QTest::newRow("not an image")
            << "x.png" << QByteArray("plain text") << QStringLiteral("画像を読み込めませんでした");
        QTest::newRow("JPEG named as PNG")
            << "y.png" << QByteArray("\xff\xd8\xff\xe0", 4) << QStringLiteral("画像を読み込めませんでした");
        QTest::newRow("over the side cap")
            << "z.png" << PngHeader::headerOnly(8193, 100)
            << QStringLiteral("画像が大きすぎます（各辺8192ピクセル・50MBまで）");
    }
    void unreadableOrOversizedSourceWarnsThenCloses()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, warning);
        const QString path = m_sources.filePath(name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        const AgentAvatar before = AgentAvatar::preset(QStringLiteral("fox"));
        AvatarImageEditorSheet sheet(before);
        QSignalSpy changed(&sheet, &AvatarImageEditorSheet::avatarChanged);
        QVERIFY(openWith(sheet, path));
        // The warning box shows over the sheet, which stays open with apply disabled until OK is
        // pressed; only then does it close.
        QVERIFY(sheet.warning());
        QVERIFY(sheet.warning()->text().startsWith(warning));
        QVERIFY(sheet.isVisible()); // until the warning is read
        QVERIFY(!sheet.applyButton()->isEnabled());
        sheet.warning()->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(!sheet.isVisible());
        QCOMPARE(sheet.avatar(), before);
        QCOMPARE(changed.size(), 0);
        QVERIFY(storedAvatars().isEmpty());
    }

    // Creates the app data folder, then puts a plain file where the avatars folder belongs, so
    // writing the avatar fails.
    void failedWriteWarnsAndKeepsTheSheetOpen()
    {
        QVERIFY(QDir().mkpath(m_env->appDataFolder()));
        QFile blocker(AvatarFiles::folder()); // a file where the folder goes
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();

        const AgentAvatar before = AgentAvatar::preset(QStringLiteral("fox"));
        AvatarImageEditorSheet sheet(before);
        QSignalSpy changed(&sheet, &AvatarImageEditorSheet::avatarChanged);
        QVERIFY(openWith(sheet, writeSource(QStringLiteral("q.png"), quadrants(64), "png")));
        QTest::mouseClick(sheet.applyButton(), Qt::LeftButton);
        QVERIFY(sheet.warning());
        QCOMPARE(sheet.warning()->text(), QStringLiteral("画像を保存できませんでした"));
        sheet.warning()->button(QMessageBox::Ok)->click();
        // A failed write keeps the sheet open with its loaded source, so after the blocking file
        // is removed, a second click on the same sheet writes and closes.
        QVERIFY(sheet.isVisible());
        QCOMPARE(sheet.avatar(), before);
        QCOMPARE(changed.size(), 0);

        // Once the folder can be written the same sheet applies.
        QVERIFY(QFile::remove(AvatarFiles::folder()));
        QTest::mouseClick(sheet.applyButton(), Qt::LeftButton);
        QVERIFY(!sheet.isVisible());
        QCOMPARE(changed.size(), 1);
    }

    void escapeAndTheCloseButtonLeaveTheAvatar()
    {
        // Tries both ways of closing without applying, Escape and the close button, each on a new
        // sheet; neither keeps a change or writes a file.
        for (bool escape : {true, false}) {
            const AgentAvatar before = AgentAvatar::preset(QStringLiteral("fox"));
            AvatarImageEditorSheet sheet(before);
            QVERIFY(openWith(sheet, writeSource(QStringLiteral("q.png"), quadrants(64), "png")));
            if (escape)
                QTest::keyClick(&sheet, Qt::Key_Escape);
            else
                QTest::mouseClick(sheet.closeButton(), Qt::LeftButton);
            QVERIFY(!sheet.isVisible());
            QCOMPARE(sheet.avatar(), before);
        }
        QVERIFY(storedAvatars().isEmpty());
    }

    // A 240 px circle centred in 300 px spans 30..270, so (150,35) is just inside and (150,25)
    // just outside. Inside stays white; outside comes out grey near 127 with equal red and green,
    // within 2 either way.
    void maskDimsOutsideTheCircleOnly()
    {
        QWidget backdrop;
        backdrop.resize(300, 300);
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::white);
        backdrop.setPalette(palette);
        backdrop.setAutoFillBackground(true);
        CircularMaskOverlay mask(240, &backdrop);
        mask.setGeometry(0, 0, 300, 300);
        const QImage shot = backdrop.grab().toImage();
        QCOMPARE(QColor(shot.pixel(150, 150)), QColor(Qt::white));
        QCOMPARE(QColor(shot.pixel(150, 35)), QColor(Qt::white)); // just inside the circle's top
        const QColor corner(shot.pixel(5, 5));
        QVERIFY(qAbs(corner.red() - 127) <= 2 && corner.red() == corner.green());
        QVERIFY(qAbs(QColor(shot.pixel(150, 25)).red() - 127) <= 2); // just outside
    }
};

QTEST_MAIN(TestAvatarImageEditorSheet)
#include "tst_AvatarImageEditorSheet.moc"

/*
 * Tests AvatarPickerSheet, a window-modal sheet with one checkable button per preset, a preview of
 * the current avatar and an upload button. Choosing a preset emits avatarChanged at once and keeps
 * the sheet open. The upload button either calls an injected action and closes the sheet, or opens
 * the sheet's own file dialog, whose import ends with importFinished. pick() drives that dialog.
 * Results are checked against the avatar folder, the checked buttons, the preview and any warning
 * box.
 */
#include "support/PngHeader.h"
#include "support/TempAppEnvironment.h"
#include "ui/agents/AvatarFiles.h"
#include "ui/agents/AvatarPickerSheet.h"
#include "ui/agents/AvatarView.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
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

} // namespace

class TestAvatarPickerSheet : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempAppEnvironment> m_env;
    QTemporaryDir m_sources;

    // Collects the name of each preset whose button is checked; an empty list means none is
    // marked.
    QStringList checkedPresets(const AvatarPickerSheet &sheet)
    {
        QStringList out;
        for (const AgentAvatar::Preset &preset : AgentAvatar::presets()) {
            if (sheet.presetButton(preset.name)->isChecked())
                out.append(preset.name);
        }
        return out;
    }

    // Lists files only, so an empty result means nothing was stored.
    QStringList storedAvatars() { return QDir(AvatarFiles::folder()).entryList(QDir::Files); }

    // Picks `path` in the sheet's own file dialog and waits for the import to end.
    bool pick(AvatarPickerSheet &sheet, const QString &path)
    {
        QSignalSpy finished(&sheet, &AvatarPickerSheet::importFinished);
        QTest::mouseClick(sheet.uploadButton(), Qt::LeftButton);
        QFileDialog *dialog = sheet.fileDialog();
        // The dialog has to be visible and window-modal right after the click, or the pick gives
        // up.
        if (!dialog || !dialog->isVisible() || dialog->windowModality() != Qt::WindowModal) {
            qWarning("no file dialog");
            return false;
        }
        typeFileName(dialog, path);
        static_cast<QDialog *>(dialog)->accept(); // QFileDialog's own accept() is protected
        // A quick worker may finish before the wait begins.
        if (finished.isEmpty() && !finished.wait(10000)) {
            qWarning("import did not end");
            return false;
        }
        // True only when exactly one importFinished arrived, so a duplicate emission fails the
        // pick.
        return finished.size() == 1;
    }

private Q_SLOTS:
    void init() { m_env = std::make_unique<TempAppEnvironment>(); }
    void cleanup() { m_env.reset(); }

    void marksTheCurrentPresetAndNoneForACustomImage()
    {
        AvatarPickerSheet robot(AgentAvatar::preset(QStringLiteral("robot")));
        QCOMPARE(robot.size(), QSize(420, 400));
        QCOMPARE(checkedPresets(robot), QStringList {QStringLiteral("robot")});
        QCOMPARE(robot.currentAvatarView()->avatar(), AgentAvatar::preset(QStringLiteral("robot")));
        QCOMPARE(robot.currentAvatarView()->width(), 80);
        // The robot button carries the label of the first entry in presets().
        QCOMPARE(robot.presetButton(QStringLiteral("robot"))->text(), AgentAvatar::presets().first().label);

        // A custom avatar marks no preset button but still appears in the preview.
        const AgentAvatar custom = AgentAvatar::custom(QStringLiteral("picture.png"));
        AvatarPickerSheet sheet(custom);
        QVERIFY(checkedPresets(sheet).isEmpty());
        QCOMPARE(sheet.currentAvatarView()->avatar(), custom);
    }

    void choosingAPresetTakesEffectAtOnceAndKeepsTheSheetOpen()
    {
        AvatarPickerSheet sheet(AgentAvatar::custom(QStringLiteral("picture.png")));
        QSignalSpy changed(&sheet, &AvatarPickerSheet::avatarChanged);
        sheet.open();
        QTest::mouseClick(sheet.presetButton(QStringLiteral("cat")), Qt::LeftButton);
        // One click emits once with the new preset, moves the mark and updates the preview, all
        // while the sheet stays open.
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().first().value<AgentAvatar>(), AgentAvatar::preset(QStringLiteral("cat")));
        QCOMPARE(checkedPresets(sheet), QStringList {QStringLiteral("cat")});
        QCOMPARE(sheet.currentAvatarView()->avatar(), AgentAvatar::preset(QStringLiteral("cat")));
        QVERIFY(sheet.isVisible());

        // The same cell again: nothing changes, the mark stays.
        QTest::mouseClick(sheet.presetButton(QStringLiteral("cat")), Qt::LeftButton);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(checkedPresets(sheet), QStringList {QStringLiteral("cat")});

        // A different preset emits again and the mark moves to it.
        QTest::mouseClick(sheet.presetButton(QStringLiteral("owl")), Qt::LeftButton);
        QCOMPARE(changed.size(), 2);
        QCOMPARE(checkedPresets(sheet), QStringList {QStringLiteral("owl")});
    }

    void returnAndTheCloseButtonCloseWithoutUndoing()
    {
        AvatarPickerSheet sheet(AgentAvatar::preset(QStringLiteral("robot")));
        sheet.open();
        QCOMPARE(sheet.windowModality(), Qt::WindowModal);
        QTest::mouseClick(sheet.presetButton(QStringLiteral("fox")), Qt::LeftButton);
        // Return closes the sheet keeping fox; nothing is undone back to robot.
        QTest::keyClick(&sheet, Qt::Key_Return);
        QVERIFY(!sheet.isVisible());
        QCOMPARE(sheet.avatar(), AgentAvatar::preset(QStringLiteral("fox")));

        sheet.open();
        // The close button behaves the same way and also keeps fox.
        QTest::mouseClick(sheet.closeButton(), Qt::LeftButton);
        QVERIFY(!sheet.isVisible());
        QCOMPARE(sheet.avatar(), AgentAvatar::preset(QStringLiteral("fox")));
    }

    void uploadActionIsCalledOnceThenTheSheetCloses()
    {
        AvatarPickerSheet sheet(AgentAvatar::preset(QStringLiteral("robot")));
        int calls = 0;
        bool openDuringCall = false;
        // With an action set, the upload button calls it instead of creating a file dialog; the
        // lambda records whether the sheet was still visible during the call.
        sheet.setUploadAction([&] {
            ++calls;
            openDuringCall = sheet.isVisible();
        });
        sheet.open();
        QTest::mouseClick(sheet.uploadButton(), Qt::LeftButton);
        QCOMPARE(calls, 1);
        QVERIFY(openDuringCall);
        // The sheet closes after the action returns, with no dialog made and the avatar unchanged.
        QVERIFY(!sheet.isVisible());
        QVERIFY(!sheet.fileDialog());
        QCOMPARE(sheet.avatar(), AgentAvatar::preset(QStringLiteral("robot")));
    }

    void pickedImageBecomesTheCustomAvatar()
    {
        AvatarPickerSheet sheet(AgentAvatar::preset(QStringLiteral("robot")));
        QSignalSpy changed(&sheet, &AvatarPickerSheet::avatarChanged);
        sheet.open();
        // The 1500×600 source is stored at 1024×409: the longer side is held to 1024 and the
        // height becomes 600×1024/1500 = 409.6, kept as 409.
        QImage image(1500, 600, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = m_sources.filePath(QStringLiteral("Photo.JPG"));
        QVERIFY(image.save(path, "jpeg"));

        QVERIFY(pick(sheet, path));
        QCOMPARE(changed.size(), 1);
        QVERIFY(sheet.avatar().isCustom());
        QVERIFY(checkedPresets(sheet).isEmpty());
        QCOMPARE(sheet.currentAvatarView()->avatar(), sheet.avatar());
        const QString name = sheet.avatar().source().value;
        QCOMPARE(storedAvatars(), QStringList {name});
        // Even though the source is Photo.JPG, the stored name ends in lowercase .jpg.
        QVERIFY(name.endsWith(QStringLiteral(".jpg")));
        QCOMPARE(QImage(AvatarFiles::customImagePath(name)).size(), QSize(1024, 409));
        // After a successful import there is no warning, the sheet stays open and upload is
        // enabled again.
        QVERIFY(!sheet.warning());
        QVERIFY(sheet.isVisible());
        QVERIFY(sheet.uploadButton()->isEnabled());
    }

    // An empty content column means a valid 8×8 red PNG is written instead. blockFolder puts a
    // file where the avatars folder belongs, so only the save step fails.
    void refusedImageWarnsAndChangesNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("blockFolder");
        QTest::addColumn<QString>("warning");
        QTest::newRow("text named as a PNG")
            << "notes.png" << QByteArray("hello") << false << QStringLiteral("画像を読み込めませんでした");
        // A header claiming 9000 px is over the 8192 px side cap.
        QTest::newRow("header over the side cap")
            << "huge.png" << PngHeader::headerOnly(9000, 20) << false
            << QStringLiteral("画像が大きすぎます（各辺8192ピクセル・50MBまで）");
        QTest::newRow("avatars folder unwritable")
            << "ok.png" << QByteArray() << true << QStringLiteral("画像を保存できませんでした");
    }

    void refusedImageWarnsAndChangesNothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, blockFolder);
        QFETCH(QString, warning);
        const QString path = m_sources.filePath(name);
        if (content.isEmpty()) {
            QImage image(8, 8, QImage::Format_RGB32);
            image.fill(Qt::red);
            QVERIFY(image.save(path, "png"));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        if (blockFolder) {
            QVERIFY(QDir().mkpath(m_env->appDataFolder()));
            QFile blocker(AvatarFiles::folder()); // a file where the folder goes
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }

        AvatarPickerSheet sheet(AgentAvatar::preset(QStringLiteral("owl")));
        QSignalSpy changed(&sheet, &AvatarPickerSheet::avatarChanged);
        sheet.open();
        // The pick still succeeds, since importFinished fires for refused files as well; the
        // warning is then up while the avatar and marks stay on owl.
        QVERIFY(pick(sheet, path));
        QVERIFY(sheet.warning());
        QVERIFY(sheet.warning()->isVisible());
        QVERIFY(sheet.warning()->text().startsWith(warning));
        QCOMPARE(changed.size(), 0);
        QCOMPARE(sheet.avatar(), AgentAvatar::preset(QStringLiteral("owl")));
        QCOMPARE(checkedPresets(sheet), QStringList {QStringLiteral("owl")});
        // When the folder is blocked its path is a file, so the empty-folder check is skipped.
        if (!blockFolder)
            QVERIFY(storedAvatars().isEmpty());
    }

    void fileDialogOffersPngAndJpegOnly()
    {
        AvatarPickerSheet sheet(AgentAvatar {});
        sheet.open();
        QTest::mouseClick(sheet.uploadButton(), Qt::LeftButton);
        QVERIFY(sheet.fileDialog());
        QCOMPARE(sheet.fileDialog()->fileMode(), QFileDialog::ExistingFile);
        QCOMPARE(sheet.fileDialog()->mimeTypeFilters(),
            (QStringList {QStringLiteral("image/png"), QStringLiteral("image/jpeg")}));
        // Rejecting the dialog leaves the default avatar in place.
        sheet.fileDialog()->reject();
        QCOMPARE(sheet.avatar(), AgentAvatar {});
    }
};

QTEST_MAIN(TestAvatarPickerSheet)
#include "tst_AvatarPickerSheet.moc"

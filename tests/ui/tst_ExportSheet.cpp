/*
 * Drives the ExportSheet dialog end to end. It checks opening on the minutes format, regenerating
 * when another format button is clicked, copying and saving through buttons and keys, the save
 * error row, and the progress bar followed by a cut preview for long chats. It also checks opening
 * from ChatView's header button and Ctrl+Shift+E. SheetFixture owns the parent window and the fake
 * services and opens the sheet. Generation, saving and preview building finish later, so tests
 * wait for settled() before comparing. The expected text comes from ChatExporter::generate with
 * the model's own inputs.
 */
#include "app/AppViewModel.h"
#include "app/ChatFixture.h"
#include "app/ToastManager.h"
#include "common/Text.h"
#include "support/TestTime.h"
#include "ui/ChatViewFakes.h"
#include "ui/ExportFixture.h"
#include "ui/chat/ChatHeaderView.h"
#include "ui/chat/ChatView.h"
#include "ui/export/ChatExporter.h"
#include "ui/export/ExportSheet.h"
#include "ui/export/ExportSheetViewModel.h"
#include "ui/export/FormatButton.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

#include <memory>

namespace {

// Members are built in declaration order before the constructor body runs, so clock, toasts,
// scheduler and window exist when services() passes their addresses to the sheet.
struct SheetFixture
{
    explicit SheetFixture(const Session &session = ExportFixture::session(),
        const QList<Message> &messages = ExportFixture::messages())
    {
        window.resize(900, 700);
        window.show();
        // The sheet is a child of window and deletes itself on close. The QPointer then turns
        // null, which the closing tests wait for.
        sheet = new ExportSheet(session, messages, services(), &window);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    }

    // Lets pool workers finish and handles their queued results while the sheet still exists. If
    // the sheet already closed, the QPointer is null and the delete does nothing.
    ~SheetFixture()
    {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        delete sheet;
    }

    // Pointers into this fixture, valid only as long as the fixture lives.
    ExportServices services() { return {&clock, &toasts, &scheduler}; }

    // True only when no generation, save or preview build is running. A null sheet never counts as
    // settled.
    bool settled() const
    {
        return sheet && !sheet->model().isGenerating() && !sheet->model().isSaving()
            && !sheet->isBuildingPreview();
    }

    // Rebuilds the document synchronously on the test thread from the same inputs the sheet used.
    // The result is the reference for previews, the clipboard and saved files.
    QString expected(ExportFormat format) const
    {
        const ExportSheetViewModel &vm = sheet->model();
        return ChatExporter::generate(vm.session(), vm.messages(), format, vm.context());
    }

    ManualClock clock {QDateTime(QDate(2025, 3, 5), QTime(1, 2, 3), QTimeZone::utc())};
    ToastManager toasts;
    ManualScheduler scheduler;
    QWidget window;
    QPointer<ExportSheet> sheet;
};

// A null widget counts as hidden.
bool isShown(const QWidget *widget)
{
    return widget && widget->isVisible();
}

} // namespace

class TestExportSheet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void opensOnTheMinutes()
    {
        SheetFixture f;
        ExportSheet &sheet = *f.sheet;
        QCOMPARE(sheet.windowModality(), Qt::WindowModal);
        // The sheet opens at its fixed size, not at a size taken from the window behind it.
        QCOMPARE(sheet.size(), QSize(ExportSheet::kWidth, ExportSheet::kHeight));
        QVERIFY(sheet.formatButton(ExportFormat::Minutes)->isChecked());
        QCOMPARE(sheet.formatButton(ExportFormat::Minutes)->text(), QStringLiteral("議事録"));
        QCOMPARE(sheet.descriptionLabel()->text(), ExportFormat(ExportFormat::Minutes).descriptionText());
        // Generation runs off the test thread, so up to ten seconds are allowed before the preview
        // is read.
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(), 10000);
        const QString minutes = f.expected(ExportFormat::Minutes);
        QCOMPARE(sheet.preview()->toPlainText(), minutes);
        QVERIFY(sheet.preview()->isReadOnly());
        // The count is in grapheme clusters, not QChar units, followed by a suffix.
        QCOMPARE(sheet.countLabel()->text(),
            QString::number(Text::graphemeCount(minutes)) + QStringLiteral("文字"));
        QVERIFY(!isShown(sheet.errorRow()));
        QVERIFY(sheet.copyButton()->isEnabled() && sheet.saveButton()->isEnabled());
        QCOMPARE(sheet.copyButton()->text(), QStringLiteral("クリップボードにコピー"));
    }

    void switchingShowsTheOtherDocument()
    {
        SheetFixture f;
        ExportSheet &sheet = *f.sheet;
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(), 10000);
        QTest::mouseClick(sheet.formatButton(ExportFormat::Html), Qt::LeftButton);
        QVERIFY(sheet.formatButton(ExportFormat::Html)->isChecked());
        QVERIFY(!sheet.formatButton(ExportFormat::Minutes)->isChecked());
        // The description follows the clicked button right away, before the new document arrives.
        QCOMPARE(sheet.descriptionLabel()->text(), ExportFormat(ExportFormat::Html).descriptionText());
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(), 10000);
        const QString html = f.expected(ExportFormat::Html);
        QCOMPARE(sheet.preview()->toPlainText(), html);
        QCOMPARE(
            sheet.countLabel()->text(), QString::number(Text::graphemeCount(html)) + QStringLiteral("文字"));
        // The chosen format again generates nothing.
        QTest::mouseClick(sheet.formatButton(ExportFormat::Html), Qt::LeftButton);
        QVERIFY(!sheet.model().isGenerating());
        QVERIFY(sheet.formatButton(ExportFormat::Html)->isChecked());
    }

    void copyPutsTheWholeDocumentOnTheClipboard()
    {
        SheetFixture f;
        ExportSheet &sheet = *f.sheet;
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(), 10000);
        QTest::mouseClick(sheet.formatButton(ExportFormat::Markdown), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(), 10000);
        QGuiApplication::clipboard()->clear();
        QTest::mouseClick(sheet.copyButton(), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), f.expected(ExportFormat::Markdown));
        QCOMPARE(sheet.copyButton()->text(), QStringLiteral("コピー済み"));
        // Runs the reset that the copy scheduled, which restores the button text without waiting
        // two real seconds.
        f.scheduler.runNext();
        QCOMPARE(sheet.copyButton()->text(), QStringLiteral("クリップボードにコピー"));

        // Closed within the two seconds: the pending reset goes with the sheet.
        QTest::mouseClick(sheet.copyButton(), Qt::LeftButton);
        QTest::mouseClick(sheet.closeButton(), Qt::LeftButton);
        QTRY_VERIFY(!f.sheet);
        // The reset from the second copy is still queued, but its context went with the sheet.
        // Running it afterwards shows that firing it then causes no failure.
        QVERIFY(!f.scheduler.pending.first().context);
        f.scheduler.runNext();
    }

    void keysCloseAndSaveButReturnPressesNothing()
    {
        SheetFixture f;
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(), 10000);
        for (QPushButton *button : f.sheet->findChildren<QPushButton *>())
            QVERIFY2(!button->autoDefault() && !button->isDefault(), qPrintable(button->objectName()));
        QTest::keyClick(f.sheet, Qt::Key_Return);
        QVERIFY(f.sheet->isVisible());
        // Return neither copied nor opened a save dialog.
        QVERIFY(!f.sheet->model().isCopied());
        QVERIFY(!f.sheet->saveDialog());
        QTest::keyClick(f.sheet, Qt::Key_Escape);
        QTRY_VERIFY(!f.sheet);

        // A second sheet checks that the dismiss button closes it the same way Escape did.
        SheetFixture g;
        QTRY_VERIFY_WITH_TIMEOUT(g.settled(), 10000);
        QTest::mouseClick(g.sheet->dismissButton(), Qt::LeftButton);
        QTRY_VERIFY(!g.sheet);
    }

    void ctrlSSavesTheShownDocument()
    {
        QTemporaryDir dir;
        Session session = ExportFixture::session();
        // The slash, colon and space show the proposed name being sanitised: "a/b: c" becomes
        // a-b-_c.html below.
        session.title = QStringLiteral("a/b: c");
        SheetFixture f(session);
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(), 10000);
        QTest::mouseClick(f.sheet->formatButton(ExportFormat::Html), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(), 10000);

        f.sheet->activateWindow();
        // The key press goes through the sheet's window, so the test waits until that window is
        // active.
        QVERIFY(QTest::qWaitForWindowActive(f.sheet));
        QTest::keyClick(f.sheet, Qt::Key_S, Qt::ControlModifier);
        // saveDialog() returns the open dialog right after the key press, so the test is not
        // blocked and can fill in the dialog itself.
        QFileDialog *dialog = f.sheet->saveDialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->parentWidget(), f.sheet.data());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("エクスポート先を選択"));
        QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
        QCOMPARE(dialog->labelText(QFileDialog::FileName), QStringLiteral("ファイル名:"));
        // The filter and default suffix follow the format that is shown, HTML here.
        QCOMPARE(dialog->nameFilters(), QStringList({QStringLiteral("HTML (*.html *.htm)")}));
        QCOMPARE(dialog->defaultSuffix(), QStringLiteral("html"));
        QVERIFY(!dialog->testOption(QFileDialog::DontConfirmOverwrite));
        QCOMPARE(QFileInfo(dialog->selectedFiles().value(0)).fileName(), QStringLiteral("a-b-_c.html"));

        const QString path = dir.filePath(QStringLiteral("page.html"));
        dialog->selectFile(path);
        // Invoking the accept slot confirms the dialog as a user would.
        QMetaObject::invokeMethod(dialog, "accept");
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(), 10000);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The saved bytes equal the UTF-8 of the expected HTML.
        QCOMPARE(file.readAll(), f.expected(ExportFormat::Html).toUtf8());
        QVERIFY(!isShown(f.sheet->errorRow()));
    }

    void aFailedSaveShowsTheErrorRowUntilClosed()
    {
        QTemporaryDir dir;
        // A regular file named plain makes plain/x.md impossible to create, so the save fails.
        QFile plain(dir.filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        SheetFixture f;
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(), 10000);
        // Saves through the model directly, without the dialog.
        f.sheet->model().saveTo(dir.filePath(QStringLiteral("plain/x.md")));
        // The error row appears only once the failing write reports back.
        QTRY_VERIFY_WITH_TIMEOUT(isShown(f.sheet->errorRow()), 10000);
        QVERIFY(f.sheet->errorLabel()->text().startsWith(QStringLiteral("保存に失敗しました: ")));
        QTest::mouseClick(f.sheet->errorCloseButton(), Qt::LeftButton);
        QVERIFY(!isShown(f.sheet->errorRow()));
    }

    void aLongSessionShowsProgressThenTheCutPreview()
    {
        const ExportFixture::LargeConversation large = ExportFixture::largeConversation(5000);
        SheetFixture f(large.session, large.messages);
        // Right after opening, the long document is still being made, so the progress bar replaces
        // the preview and copy and save are off.
        QVERIFY(isShown(f.sheet->progressBar()));
        QVERIFY(!isShown(f.sheet->preview()));
        QVERIFY(!f.sheet->copyButton()->isEnabled() && !f.sheet->saveButton()->isEnabled());
        // The format buttons stay usable while a document is made.
        QVERIFY(f.sheet->formatButton(ExportFormat::Markdown)->isEnabled());
        // Switching format while a document is being made is allowed. The sixty-second wait covers
        // the larger document.
        QTest::mouseClick(f.sheet->formatButton(ExportFormat::Markdown), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(), 60000);
        QVERIFY(isShown(f.sheet->preview()));
        QVERIFY(!isShown(f.sheet->progressBar()));
        // The preview is cut and ends with the omission note, while the count label below gives
        // the whole document's count.
        QVERIFY(f.sheet->preview()->toPlainText().endsWith(QStringLiteral("\n…（以下省略）")));
        const qsizetype whole = Text::graphemeCount(f.sheet->model().document());
        QVERIFY(whole > ExportSheetViewModel::kPreviewLimit);
        QCOMPARE(f.sheet->countLabel()->text(), QString::number(whole) + QStringLiteral("文字"));
    }

    void theChatHeaderAndCtrlShiftEOpenTheSheetWithTheChatsMessages()
    {
        ChatFixture f;
        const Agent critic = f.agent(QStringLiteral("A"));
        const Session session = f.addSession(QStringLiteral("S1"), {critic});
        // One user message and one agent message, so both roles reach the exported chat.
        f.storage.addMessage(QStringLiteral("M1"), session.id, MessageRole::User,
            QStringLiteral("こんにちは"), QStringLiteral("2026-01-01T10:00:00Z"));
        f.storage.addMessage(QStringLiteral("M2"), session.id, MessageRole::Agent, QStringLiteral("Hello"),
            QStringLiteral("2026-01-01T10:00:05Z"), critic.id);
        AppViewModel app(f.storage.manager());
        {
            ChatView view(f.services(), app, session);
            view.resize(800, 600);
            view.show();
            // Messages load after the view is shown, so the test waits until both are in the chat
            // model.
            QTRY_COMPARE(view.chat().messages().size(), 2);
            QToolButton *button = view.header()->exportButton();
            // Until export services are set, the header button is hidden and the shortcut is
            // disabled.
            QVERIFY(!button->isVisible());
            QVERIFY(!view.exportShortcut()->isEnabled());

            ManualClock clock;
            ToastManager toasts;
            ManualScheduler scheduler;
            // Setting the services makes the button visible and lets it open the sheet.
            view.setExportServices({&clock, &toasts, &scheduler});
            QVERIFY(button->isVisible());
            QCOMPARE(button->toolTip(), QStringLiteral("Export"));
            QTest::mouseClick(button, Qt::LeftButton);
            QPointer<ExportSheet> sheet = view.exportSheet();
            QVERIFY(sheet);
            QCOMPARE(sheet->model().session().id, session.id);
            // The sheet gets the chat's own message list.
            QCOMPARE(sheet->model().messages(), view.chat().messages());
            QVERIFY(sheet->formatButton(ExportFormat::Minutes)->isChecked());
            QTRY_VERIFY_WITH_TIMEOUT(!sheet->model().isGenerating(), 10000);
            sheet->close();
            QTRY_VERIFY(!sheet);

            view.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&view));
            view.composer()->setFocus();
            // The shortcut works while the composer has focus.
            QTest::keyClick(view.composer(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
            sheet = view.exportSheet();
            QVERIFY(sheet);
            QCOMPARE(sheet->model().messages().size(), 2);
            // Waits for the preview as well before reading its text.
            QTRY_VERIFY_WITH_TIMEOUT(!sheet->model().isGenerating() && !sheet->isBuildingPreview(), 10000);
            QVERIFY(sheet->preview()->toPlainText().contains(QStringLiteral("こんにちは")));
            sheet->close();
            QTRY_VERIFY(!sheet);
            // Lets pool workers finish and handles their results before the view and services in
            // this block are destroyed.
            QThreadPool::globalInstance()->waitForDone();
            QCoreApplication::processEvents();
        }
    }
};

QTEST_MAIN(TestExportSheet)
#include "tst_ExportSheet.moc"

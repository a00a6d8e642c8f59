/*
 * Exercises the workspace side panel: the list of files in the selected session's sandbox folder,
 * the extra directories stored for the session with their editor and removal dialogs, file actions
 * and hover previews. Each test builds a Workspace, which seeds a StorageFixture with sessions S1
 * and S2 and two members of S1, points a WorkspaceManager at a sandboxes folder and hands
 * recording doubles for opening files and picking folders to the view it builds. The view model
 * reads on the global thread pool, so tests wait with QTRY_ macros and the Workspace destructor
 * drains the pool before storage is destroyed. Directory changes are checked on the view and in
 * the database, including that they clear the members' stored tool session ids.
 */
#include "app/AppViewModel.h"
#include "connectors/WorkspaceManager.h"
#include "platform/AppPaths.h"
#include "storage/DatabaseManager.h"
#include "support/PanelDoubles.h"
#include "support/StorageFixture.h"
#include "ui/ChatViewFakes.h"
#include "ui/common/ElidedLabel.h"
#include "ui/common/ToggleSwitch.h"
#include "ui/panels/AdditionalDirectoryCard.h"
#include "ui/panels/DirectoryEditorSheet.h"
#include "ui/panels/FileDialogDirectoryPicker.h"
#include "ui/panels/FilePreviewPopover.h"
#include "ui/panels/WorkspaceFileList.h"
#include "ui/panels/WorkspaceFileRow.h"
#include "ui/panels/WorkspacePanelView.h"
#include "ui/panels/WorkspacePanelViewModel.h"
#include "ui/sessions/SessionSettingsViewModel.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>
#include <QTreeView>

#include <sys/stat.h>
#include <utime.h>

namespace {

using namespace std::chrono_literals;
using Entries = QList<AdditionalDirectoryEntry>;

// Two sessions, S1 with two members holding stored tool sessions; S1 selected; the
// sandboxes folder under the temporary data home; recording openers; short intervals.
struct Workspace
{
    // Declared first so it is built before app, which takes its manager, and destroyed after every
    // other member.
    StorageFixture storage;
    AppViewModel app {storage.manager()};
    const QString sandboxes = AppPaths::dataFolder() + QStringLiteral("/sandboxes");
    // manager uses sandboxes, which is declared above it; members are built in declaration order,
    // so that order matters.
    WorkspaceManager manager {sandboxes};
    RecordingFileOpener files;
    ScriptedDirectoryPicker picker;
    // A folder beside the sandboxes, used for directories to add and for targets that lie outside
    // the workspace.
    const QString outside = AppPaths::dataFolder() + QStringLiteral("/outside");

    // Background reads of the views' models end before the database goes.
    ~Workspace() { QThreadPool::globalInstance()->waitForDone(); }

    Workspace()
    {
        storage.addSession(QStringLiteral("S1"));
        storage.addSession(QStringLiteral("S2"));
        storage.addAgent(QStringLiteral("A1"), QStringLiteral("Aki"), QStringLiteral("2026-01-01 00:00:00"));
        storage.addAgent(QStringLiteral("A2"), QStringLiteral("Ben"), QStringLiteral("2026-01-01 00:00:01"));
        // Stored tool session ids c1 and c2 let tests see whether a directory change reset them;
        // toolSessions shows a null as "-".
        storage.db().execute(
            QStringLiteral("INSERT INTO session_agents (session_id, agent_id, cli_session_id) "
                           "VALUES ('S1', 'A1', 'c1'), ('S1', 'A2', 'c2')"));
        // The app reads sessions on reload, so this comes after the inserts and before S1 is
        // selected.
        app.reloadSessions();
        app.setSelectedSessionId(QStringLiteral("S1"));
        QDir().mkpath(outside);
    }

    QString folder(const QString &session = QStringLiteral("S1")) const
    {
        return sandboxes + QLatin1Char('/') + session;
    }

    // A file (or folder) in the session's workspace, modified `age` seconds before a fixed time.
    QString add(const QString &name, int age = 0, const QByteArray &bytes = "text", bool isFolder = false,
        const QString &session = QStringLiteral("S1"))
    {
        const QString path = folder(session) + QLatin1Char('/') + name;
        // For a file only the session folder is made; for a folder the folder itself.
        QDir().mkpath(isFolder ? path : folder(session));
        if (!isFolder) {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
        }
        // The QFile above is closed when its block ends, so the write cannot later overwrite this
        // stamp. Times are a fixed base minus age: a larger age is older, and a negative age, as
        // used for newest.json, lies after the base.
        const time_t when = 1767225600 - age;
        struct utimbuf times
        {
            when, when
        };
        ::utime(QFile::encodeName(path).constData(), &times);
        return path;
    }

    QString directory(const QString &name)
    {
        const QString path = outside + QLatin1Char('/') + name;
        QDir().mkpath(path);
        return path;
    }

    // Reads the stored directories through a fresh SessionSettingsViewModel, so checks see the
    // database rather than the panel's own state.
    Entries stored()
    {
        SessionSettingsViewModel settings(storage.manager());
        settings.load(QStringLiteral("S1"));
        return settings.additionalDirectories();
    }

    // Joins S1's members' tool session ids with commas, null shown as "-": "-,-" means both were
    // cleared.
    QString toolSessions()
    {
        const auto row = storage.db().queryFirst(
            QStringLiteral("SELECT group_concat(coalesce(cli_session_id, '-'), ',') AS ids FROM "
                           "session_agents WHERE session_id = 'S1'"));
        return Row::text(*row, QStringLiteral("ids"));
    }

    std::unique_ptr<WorkspacePanelView> view(
        std::chrono::milliseconds interval = 40ms, std::chrono::milliseconds hover = 30ms)
    {
        // The view model goes to the view as a raw pointer; interval is handed to the view model
        // and hover to the view, and the short defaults let new files and previews appear within
        // QTRY_ timeouts.
        auto *model = new WorkspacePanelViewModel(app, storage.manager(), manager, files, interval);
        auto view = std::make_unique<WorkspacePanelView>(model, picker, hover);
        view->resize(320, 700);
        view->show();
        return view;
    }
};

// Names of the rows built right now, which are only the rows on screen.
QStringList rowNames(const WorkspacePanelView &view)
{
    QStringList names;
    for (WorkspaceFileRow *row : view.fileList()->rows())
        names << row->file().fileName;
    return names;
}

// Sends synthetic enter and leave events, so hover logic runs without moving the real pointer.
void hover(QWidget *widget, bool inside)
{
    if (inside) {
        const QPointF centre = QRectF(widget->rect()).center();
        QEnterEvent enter(centre, centre, widget->mapToGlobal(centre));
        QApplication::sendEvent(widget, &enter);
    } else {
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(widget, &leave);
    }
}

// Runs pending deleteLater calls, so rows that left the screen are gone before the test reads
// rows().
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

class TestWorkspacePanelView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // With no session selected the sections are hidden, the count shows zero files and refresh is
    // disabled.
    void noSessionState()
    {
        Workspace w;
        w.app.setSelectedSessionId(std::nullopt);
        auto view = w.view();
        QVERIFY(!view->showsSections());
        QVERIFY(view->noSessionState()->isVisible());
        QCOMPARE(view->noSessionState()->findChild<QLabel *>(QStringLiteral("text"))->text(),
            QStringLiteral("セッションを選択してください"));
        QCOMPARE(view->countLabel()->text(), QStringLiteral("0ファイル"));
        QVERIFY(!view->refreshButton()->isEnabled());
    }

    // Expects only S1's entries, so S2's ben.txt is absent, and NOTES.md is not among the rows
    // either; the rest go newest first by modification time, and the folder sub counts as a row.
    void listsTheWorkspaceNewestFirst()
    {
        Workspace w;
        w.add(QStringLiteral("old.py"), 300);
        w.add(QStringLiteral("sub"), 200, {}, true);
        w.add(QStringLiteral("new.md"), 100);
        w.add(QStringLiteral("NOTES.md"), 0);
        w.add(QStringLiteral("ben.txt"), 0, "b", false, QStringLiteral("S2"));
        auto view = w.view();
        QVERIFY(view->showsSections());
        QTRY_COMPARE(rowNames(*view), (QStringList {"new.md", "sub", "old.py"}));
        QCOMPARE(view->countLabel()->text(), QStringLiteral("3ファイル"));
        QVERIFY(view->filesEmptyState()->isHidden());
        QTRY_VERIFY(view->refreshButton()->isEnabled()); // once the whole reload has landed
        WorkspaceFileRow *first = view->fileList()->rows().first();
        // The newest row is new.md, holding the default content "text": 4 bytes.
        QCOMPARE(first->findChild<QLabel *>(QStringLiteral("size"))->text(), QStringLiteral("4 B"));

        // A new file shows at the top by itself; the other rows stay as they are.
        w.add(QStringLiteral("newest.json"), -100);
        // Age -100 makes it newer than every other entry.
        QTRY_COMPARE(rowNames(*view).first(), QStringLiteral("newest.json"));
        // The very same row object still serves the old first file, so existing rows were not
        // rebuilt.
        QCOMPARE(view->fileList()->row(first->file().filePath), first);

        // Another session: its entries at once; one without a folder shows the empty state.
        w.app.setSelectedSessionId(QStringLiteral("S2"));
        QTRY_COMPARE(rowNames(*view), QStringList {"ben.txt"});
        w.app.setSelectedSessionId(QStringLiteral("S1"));
        // Removing S1's folder while it is selected must bring the empty state on the next
        // refresh.
        QDir(w.folder()).removeRecursively();
        QTRY_VERIFY(view->filesEmptyState()->isVisible());
        QCOMPARE(view->filesEmptyState()->findChild<QLabel *>(QStringLiteral("text"))->text(),
            QStringLiteral("エージェントがファイルを作成すると\nここに表示されます"));
        QCOMPARE(view->countLabel()->text(), QStringLiteral("0ファイル"));
        // No directories were added, so that section shows its empty state as well.
        QVERIFY(view->directoriesEmptyState()->isVisible());
    }

    // Only the rows on screen exist; a reload that finds the same entries touches none.
    void rowsAreBuiltOnlyWhereTheyShow()
    {
        Workspace w;
        QDir().mkpath(w.folder());
        for (int i = 0; i < 2000; ++i) {
            // Zero-padded names f0000 to f1999, all empty files.
            QFile file(w.folder() + QStringLiteral("/f%1.txt").arg(i, 4, 10, QLatin1Char('0')));
            file.open(QIODevice::WriteOnly);
        }
        auto view = w.view();
        QTRY_COMPARE(view->viewModel().files().size(), 2000);
        QCOMPARE(view->countLabel()->text(), QStringLiteral("2000ファイル"));
        const QList<WorkspaceFileRow *> shown = view->fileList()->rows();
        QVERIFY(!shown.isEmpty());
        // Fewer than 40 rows are built for a view 700 px high.
        QVERIFY(shown.size() < 40);
        // The list reserves height for every entry: 2000 pitches less one spacing, since spacing
        // lies only between rows.
        QCOMPARE(view->fileList()->height(), 2000 * WorkspaceFileList::kPitch - WorkspaceFileList::kSpacing);

        const int before = int(view->viewModel().files().size());
        view->viewModel().refreshFiles();
        QTRY_VERIFY(!view->viewModel().isRefreshing());
        QCOMPARE(int(view->viewModel().files().size()), before);
        // The same row pointers after a refresh that found nothing new.
        QCOMPARE(view->fileList()->rows(), shown);

        const QString firstPath = shown.first()->file().filePath;
        QScrollBar *bar = view->scrollArea()->verticalScrollBar();
        bar->setValue(bar->maximum());
        // Rows scrolled away are deleted later; flushing makes row(firstPath) return null below.
        flushDeletes();
        const QList<WorkspaceFileRow *> bottom = view->fileList()->rows();
        QVERIFY(bottom.size() < 40);
        // The last built row belongs to the last file in the model.
        QCOMPARE(bottom.last()->file().filePath, view->viewModel().files().last().filePath);
        QVERIFY(!view->fileList()->row(firstPath));
    }

    void addingDirectories()
    {
        Workspace w;
        const QString docs = w.directory(QStringLiteral("docs"));
        const QString specs = w.directory(QStringLiteral("仕様書"));
        auto view = w.view();
        QTRY_VERIFY(view->directoriesEmptyState()->isVisible());

        // Cancelling changes nothing.
        w.picker.cancels = true;
        // calls counts how often the picker was asked; a cancelled pick stores nothing.
        view->addFirstDirectoryButton()->click();
        QCOMPARE(w.picker.calls, 1);
        QVERIFY(w.stored().isEmpty());

        // Two folders: both read-only without a label, in order; the editor opens for the second.
        w.picker.cancels = false;
        w.picker.next = {docs, specs};
        view->addFirstDirectoryButton()->click();
        // New entries default to read-only with an empty label and keep the picking order.
        QCOMPARE(w.stored(), (Entries {{docs, QString(), true}, {specs, QString(), true}}));
        // Adding directories cleared the stored tool session ids c1 and c2.
        QCOMPARE(w.toolSessions(), QStringLiteral("-,-"));
        QVERIFY(view->editor());
        QCOMPARE(view->editor()->entry(), (AdditionalDirectoryEntry {specs, QString(), true}));
        QCOMPARE(view->directoryCards().size(), 2);
        QVERIFY(view->directoriesEmptyState()->isHidden());
        // reject closes the editor without saving; both entries stay as added.
        view->editor()->reject();

        // A folder already listed opens with what is stored for it, so saving keeps its label.
        w.storage.db().execute(QStringLiteral("UPDATE session_agents SET cli_session_id = 'c'"));
        // Gives docs a label and makes it writable, so picking it again must show those stored
        // values.
        view->viewModel().updateDirectory({docs, QStringLiteral("資料"), false});
        w.picker.next = {docs};
        view->addDirectoryButton()->click();
        QCOMPARE(view->editor()->entry(), (AdditionalDirectoryEntry {docs, QStringLiteral("資料"), false}));
        QCOMPARE(view->editor()->labelField()->text(), QStringLiteral("資料"));
        view->editor()->save();
        QCOMPARE(w.stored().first(), (AdditionalDirectoryEntry {docs, QStringLiteral("資料"), false}));

        // Refused folders open no editor; their refusals show in one warning, then the editor
        // opens for the folder that was taken.
        const QString file = w.outside + QStringLiteral("/file.txt");
        QFile(file).open(QIODevice::WriteOnly);
        const QString shared = w.directory(QStringLiteral("shared"));
        // A missing path, a real folder and a plain file: the two bad paths are refused and their
        // reasons listed in picking order.
        w.picker.next = {w.outside + QStringLiteral("/missing"), shared, file};
        view->addDirectoryButton()->click();
        QTRY_VERIFY(view->refusalWarning());
        QCOMPARE(view->refusalWarning()->informativeText(),
            QStringLiteral("フォルダが見つかりません: %1\nフォルダではありません: %2")
                .arg(w.outside + QStringLiteral("/missing"), file));
        // Only shared is taken, joining docs and specs for three stored entries.
        QCOMPARE(w.stored().size(), 3);
        // The editor stays closed until the warning is accepted.
        QVERIFY(!view->editor() || !view->editor()->isVisible());
        view->refusalWarning()->accept();
        QTRY_VERIFY(view->editor() && view->editor()->isVisible());
        QCOMPARE(view->editor()->entry().path, shared);
    }

    void editorSavesTrimmedValues()
    {
        Workspace w;
        const QString docs = w.directory(QStringLiteral("docs"));
        auto view = w.view();
        view->viewModel().addDirectories({docs});
        w.storage.db().execute(QStringLiteral("UPDATE session_agents SET cli_session_id = 'c'"));
        DirectoryEditorSheet *sheet = view->openEditor({docs, QString(), true});
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        // The label field takes focus once the sheet is shown.
        QTRY_VERIFY(sheet->labelField()->hasFocus());
        QVERIFY(sheet->readOnlySwitch()->isChecked());
        QCOMPARE(sheet->width(), DirectoryEditorSheet::kWidth);
        // Leading and trailing ASCII spaces, an ideographic space and a newline are all trimmed on
        // save.
        sheet->labelField()->setText(QStringLiteral("  API仕様\u3000 \n"));
        sheet->readOnlySwitch()->click();
        // Return in the label field saves the sheet.
        QTest::keyClick(sheet->labelField(), Qt::Key_Return);
        QCOMPARE(w.stored(), (Entries {{docs, QStringLiteral("API仕様"), false}}));
        // Saving an edit clears the tool session ids set just before.
        QCOMPARE(w.toolSessions(), QStringLiteral("-,-"));
        // QTRY_ because the editor may be deleted later rather than at once.
        QTRY_VERIFY(!view->editor());
        QCOMPARE(view->directoryCards().first()->entry().label, QStringLiteral("API仕様"));
    }

    // Three ways to close the editor without saving.
    void editorDismissals_data()
    {
        QTest::addColumn<QString>("way");
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("close button") << "close";
        QTest::newRow("escape") << "escape";
    }
    void editorDismissals()
    {
        QFETCH(QString, way);
        Workspace w;
        const QString docs = w.directory(QStringLiteral("docs"));
        auto view = w.view();
        view->viewModel().addDirectories({docs});
        DirectoryEditorSheet *sheet = view->openEditor({docs, QString(), true});
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        QSignalSpy saved(sheet, &DirectoryEditorSheet::saved);
        QSignalSpy dismissed(sheet, &DirectoryEditorSheet::dismissed);
        sheet->labelField()->setText(QStringLiteral("changed"));
        if (way == QLatin1String("cancel"))
            sheet->cancelButton()->click();
        else if (way == QLatin1String("close"))
            sheet->findChild<QToolButton *>(QStringLiteral("closeButton"))->click();
        else
            QTest::keyClick(sheet, Qt::Key_Escape);
        // Each way emits dismissed once and saved never, and the changed label is not stored.
        QCOMPARE(saved.count(), 0);
        QCOMPARE(dismissed.count(), 1);
        QTRY_VERIFY(!view->editor());
        QCOMPARE(w.stored(), (Entries {{docs, QString(), true}}));
    }

    void removalAsksFirst()
    {
        Workspace w;
        const QString docs = w.directory(QStringLiteral("docs"));
        const QString specs = w.directory(QStringLiteral("仕様書"));
        auto view = w.view();
        view->viewModel().addDirectories({docs, specs});
        view->viewModel().updateDirectory({docs, QStringLiteral("資料"), true});
        QCOMPARE(view->directoryCards().size(), 2);

        QMessageBox *box = view->confirmRemoval(view->directoryCards().first()->entry());
        // The prompt quotes the label when there is one and the folder name otherwise, as for 仕様書
        // below.
        QCOMPARE(box->text(), QStringLiteral("「資料」をワークスペースから解除しますか？"));
        // cancelRemove keeps both entries.
        box->findChild<QPushButton *>(QStringLiteral("cancelRemove"))->click();
        QCOMPARE(w.stored().size(), 2);

        w.storage.db().execute(QStringLiteral("UPDATE session_agents SET cli_session_id = 'c'"));
        box = view->confirmRemoval(view->directoryCards().last()->entry());
        QCOMPARE(box->text(), QStringLiteral("「仕様書」をワークスペースから解除しますか？"));
        box->findChild<QPushButton *>(QStringLiteral("confirmRemove"))->click();
        QCOMPARE(w.stored(), (Entries {{docs, QStringLiteral("資料"), true}}));
        // A confirmed removal also clears the stored tool session ids.
        QCOMPARE(w.toolSessions(), QStringLiteral("-,-"));

        // Removing the last entry brings back the empty state with its button.
        box = view->confirmRemoval(view->directoryCards().first()->entry());
        box->findChild<QPushButton *>(QStringLiteral("confirmRemove"))->click();
        QVERIFY(w.stored().isEmpty());
        QVERIFY(view->directoriesEmptyState()->isVisible());
        QVERIFY(view->addFirstDirectoryButton()->isVisible());
    }

    // A short name with room beside it is shown whole, never cut to "ext…".
    void cardTitlesWithRoomAreWhole_data()
    {
        // Short names with room beside them must not be elided.
        QTest::addColumn<QString>("name");
        QTest::newRow("three letters") << "ext";
        QTest::newRow("five letters") << "extra";
        QTest::newRow("narrow letters") << "lib-ii";
        QTest::newRow("wide letters") << "WWMM";
        QTest::newRow("Japanese") << "資料フォルダ";
    }
    void cardTitlesWithRoomAreWhole()
    {
        QFETCH(QString, name);
        Workspace w;
        auto view = w.view();
        view->viewModel().addDirectories({w.directory(name)});
        QTRY_COMPARE(view->directoryCards().size(), 1);
        AdditionalDirectoryCard *card = view->directoryCards().first();
        auto *title = card->findChild<ElidedLabel *>(QStringLiteral("title"));
        // Waits until the label is laid out at a real width, since eliding depends on it.
        QTRY_VERIFY(title->isVisible() && title->width() > 0);
        QCOMPARE(title->text(), name);
    }

    void cardsShowTheirEntry()
    {
        Workspace w;
        const QString docs = w.directory(QStringLiteral("Specs"));
        auto view = w.view();
        view->viewModel().addDirectories({docs});
        AdditionalDirectoryCard *card = view->directoryCards().first();
        QVERIFY(!card->readOnlyBadge()->isHidden());
        // title falls back to the folder's last component when the label is empty, ignoring a
        // trailing slash; a label of spaces is returned as it stands.
        QCOMPARE(AdditionalDirectoryCard::title(card->entry()), QStringLiteral("Specs"));
        QCOMPARE(AdditionalDirectoryCard::title({docs + QLatin1Char('/'), QString(), true}),
            QStringLiteral("Specs"));
        QCOMPARE(AdditionalDirectoryCard::title({docs, QStringLiteral("  "), true}), QStringLiteral("  "));

        // The buttons show only while the pointer is over the card; the menu works either way.
        QVERIFY(card->hoverButtons()->isHidden());
        hover(card, true);
        QVERIFY(card->hoverButtons()->isVisible());
        hover(card, false);
        QVERIFY(card->hoverButtons()->isHidden());
        std::unique_ptr<QMenu> menu(card->createContextMenu(nullptr));
        QStringList items;
        for (QAction *action : menu->actions())
            items << (action->isSeparator() ? QStringLiteral("-") : action->text());
        // Menu order: edit settings, open in the file manager, a separator, then remove.
        QCOMPARE(
            items, (QStringList {"設定を編集", "ファイルマネージャで開く", "-", "ワークスペースから解除"}));

        // "Open" shows the folder itself, while it is one.
        menu->actions().at(1)->trigger();
        QCOMPARE(w.files.opened, QStringList {docs});
        // Once the folder is gone, the reveal button opens nothing, so opened keeps its single
        // entry.
        QDir(docs).removeRecursively();
        card->findChild<QToolButton *>(QStringLiteral("revealButton"))->click();
        QCOMPARE(w.files.opened, QStringList {docs});

        view->viewModel().updateDirectory({docs, QStringLiteral("書き込み可"), false});
        // The card follows updates from the view model, hiding the badge once the entry is
        // writable.
        QVERIFY(card->readOnlyBadge()->isHidden());
        card->findChild<QToolButton *>(QStringLiteral("editButton"))->click();
        // Edit opens the editor with the currently stored label.
        QCOMPARE(view->editor()->entry().label, QStringLiteral("書き込み可"));
    }

    // Files open, show and go to the chat only from inside the workspace once links are
    // resolved; programs are shown, not opened.
    void fileActionsFollowTheWorkspaceRule()
    {
        Workspace w;
        const QString notes = w.add(QStringLiteral("notes.txt"), 10);
        const QString script = w.add(QStringLiteral("run.sh"), 20, "#!/bin/sh\n");
        // Owner-executable permission makes run.sh count as a program.
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile secret(w.outside + QStringLiteral("/secret.txt"));
        secret.open(QIODevice::WriteOnly);
        // link.txt sits inside the workspace but points at a file outside it.
        QFile::link(secret.fileName(), w.folder() + QStringLiteral("/link.txt"));
        auto view = w.view();
        // Three rows: notes.txt, run.sh and link.txt.
        QTRY_COMPARE(rowNames(*view).size(), 3);

        WorkspaceFileRow *notesRow = view->fileList()->row(notes);
        QTest::mouseDClick(notesRow, Qt::LeftButton);
        // A double-click opens the file by its canonical path.
        QTRY_COMPARE(w.files.opened, QStringList {QFileInfo(notes).canonicalFilePath()});
        std::unique_ptr<QMenu> menu(notesRow->createContextMenu(nullptr));
        QStringList items;
        for (QAction *action : menu->actions())
            items << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(items,
            (QStringList {"ファイルマネージャで表示", "ファイルを開く", "-", "このファイルの説明を求める"}));
        menu->findChild<QAction *>(QStringLiteral("reveal"))->trigger();
        QCOMPARE(w.files.revealed, QStringList {QFileInfo(notes).canonicalFilePath()});
        menu->findChild<QAction *>(QStringLiteral("explain"))->trigger();
        // Explain hands the app the path as listed, not the canonical one.
        QCOMPARE(w.app.pendingExplainFilePath(), std::optional(notes));
        // Reset so the link checks below start from no pending path.
        w.app.setPendingExplainFilePath(std::nullopt);

        std::unique_ptr<QMenu> scriptMenu(view->fileList()->row(script)->createContextMenu(nullptr));
        scriptMenu->findChild<QAction *>(QStringLiteral("open"))->trigger();
        // Open on a program opens nothing and reveals it in the file manager instead.
        QCOMPARE(w.files.opened.size(), 1);
        QCOMPARE(w.files.revealed.last(), QFileInfo(script).canonicalFilePath());

        const QString link = w.folder() + QStringLiteral("/link.txt");
        std::unique_ptr<QMenu> linkMenu(view->fileList()->row(link)->createContextMenu(nullptr));
        linkMenu->findChild<QAction *>(QStringLiteral("open"))->trigger();
        linkMenu->findChild<QAction *>(QStringLiteral("explain"))->trigger();
        // The link resolves outside the workspace, so neither open nor explain does anything.
        QCOMPARE(w.files.opened.size(), 1);
        QCOMPARE(w.app.pendingExplainFilePath(), std::nullopt);

        // Nor does its preview show the file it points at.
        secret.write("private");
        secret.flush();
        WorkspaceFileRow *linkRow = view->fileList()->row(link);
        hover(linkRow, true);
        QTRY_VERIFY(linkRow->preview() && linkRow->preview()->isVisible());
        // The preview reports Unreadable and has no text widget.
        QCOMPARE(linkRow->preview()->kind(), FilePreview::Content::Kind::Unreadable);
        QVERIFY(!linkRow->preview()->findChild<QPlainTextEdit *>(QStringLiteral("text")));
        hover(linkRow, false);
        hover(notesRow, true);
        QTRY_VERIFY(notesRow->preview() && notesRow->preview()->isVisible());
        QCOMPARE(notesRow->preview()->kind(), FilePreview::Content::Kind::Text);
        hover(notesRow, false);
    }

    void previewOpensAfterResting()
    {
        Workspace w;
        const QString notes = w.add(QStringLiteral("メモ.md"), 10, "# 見出し\n本文");
        // A one-hour interval keeps refreshes from disturbing the hover timing; 60 ms is the hover
        // delay.
        auto view = w.view(1h, 60ms);
        QTRY_COMPARE(rowNames(*view).size(), 1);
        WorkspaceFileRow *row = view->fileList()->row(notes);

        // Leaving before the delay: nothing opens.
        hover(row, true);
        // Hover arms a pending preview; leaving before the delay cancels it.
        QVERIFY(row->isPreviewPending());
        hover(row, false);
        QVERIFY(!row->isPreviewPending()); // nothing left that could open it later
        QVERIFY(!row->preview());

        hover(row, true);
        QTRY_VERIFY(row->preview() && row->preview()->isVisible());
        FilePreviewPopover *preview = row->preview();
        QCOMPARE(preview->kind(), FilePreview::Content::Kind::Text);
        // A tooltip window shown without activation keeps focus on the panel.
        QVERIFY(preview->windowFlags().testFlag(Qt::ToolTip));
        QVERIFY(preview->testAttribute(Qt::WA_ShowWithoutActivating));
        QCOMPARE(preview->width(), FilePreviewPopover::kWidth);
        QCOMPARE(preview->findChild<QPlainTextEdit *>(QStringLiteral("text"))->toPlainText(),
            QStringLiteral("# 見出し\n本文"));

        // A click anywhere closes it.
        QTest::mouseClick(view->countLabel(), Qt::LeftButton);
        // A click elsewhere in the panel closes the preview.
        QTRY_VERIFY(!row->preview());

        // Leaving closes it at once.
        hover(row, false);
        // Leaving first resets the row's hover state after the click.
        hover(row, true);
        QTRY_VERIFY(row->preview());
        hover(row, false);
        // No QTRY_ here: the preview is gone immediately on leave.
        QVERIFY(!row->preview());
    }

    void previewGoesBesideTheRow_data()
    {
        QTest::addColumn<QRect>("row");
        QTest::addColumn<bool>("rightToLeft");
        QTest::addColumn<QRect>("expected");
        // Left to right, the preview goes on the row's left with a 6 px gap: 1300 − 350 − 6 = 944.
        QTest::newRow("leading side") << QRect(1300, 500, 280, 38) << false << QRect(944, 418, 350, 200);
        // At x 100 there is no room on the left, so it goes right: 100 + 280 + 6 = 386.
        QTest::newRow("flipped when there is no room")
            << QRect(100, 500, 280, 38) << false << QRect(386, 418, 350, 200);
        // The bottom is clamped to the screen: 800 + 200 = 1000.
        QTest::newRow("kept on screen") << QRect(1300, 950, 280, 38) << false << QRect(944, 800, 350, 200);
        // Right to left, the same row lands at 386, and the top is clamped to 0 near the screen's
        // top edge.
        QTest::newRow("right to left") << QRect(100, 10, 280, 38) << true << QRect(386, 0, 350, 200);
    }
    void previewGoesBesideTheRow()
    {
        QFETCH(QRect, row);
        QFETCH(bool, rightToLeft);
        QFETCH(QRect, expected);
        QCOMPARE(
            FilePreviewPopover::place(row, QSize(350, 200), QRect(0, 0, 1600, 1000), rightToLeft), expected);
    }

    // Checks the real picker dialog without showing it: Qt's own dialog, folders only, with
    // multiple selection in both its list and tree views.
    void realPickerConfiguration()
    {
        QWidget window;
        QFileDialog *dialog = FileDialogDirectoryPicker::createDialog(&window);
        // Only Qt's non-native dialog has the listView and treeView children looked up below.
        QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
        QCOMPARE(dialog->fileMode(), QFileDialog::Directory);
        QVERIFY(dialog->testOption(QFileDialog::ShowDirsOnly));
        QCOMPARE(dialog->labelText(QFileDialog::Accept), QStringLiteral("追加"));
        QCOMPARE(dialog->windowTitle(),
            QStringLiteral("エージェントがアクセスする追加ディレクトリを選択してください"));
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
        const auto lists = dialog->findChildren<QListView *>(QStringLiteral("listView"));
        const auto trees = dialog->findChildren<QTreeView *>(QStringLiteral("treeView"));
        QVERIFY(!lists.isEmpty() && !trees.isEmpty());
        for (QAbstractItemView *view : lists)
            QCOMPARE(view->selectionMode(), QAbstractItemView::ExtendedSelection);
        for (QAbstractItemView *view : trees)
            QCOMPARE(view->selectionMode(), QAbstractItemView::ExtendedSelection);
        // Deleted directly because it was never shown or closed, so WA_DeleteOnClose never
        // applied.
        delete dialog;
    }
};

// QTEST_MAIN provides the QApplication the widgets need.
QTEST_MAIN(TestWorkspacePanelView)
#include "tst_WorkspacePanelView.moc"

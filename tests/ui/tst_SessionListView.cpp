/*
 * Widget tests for the session list: ListViewFixture places a SessionListView over a real database
 * inside a window, with the app view model, list view model, analytics and notes runner it needs.
 * The tests cover empty state versus rows, the row menu opening the settings sheet, writes and
 * cancels in the edit sheet, delete confirmation, two-way selection sync with AppViewModel, and
 * rows built lazily as they scroll into view. Dialogs are found among the visible top-level
 * widgets by object name, so the same lookup confirms both that a sheet opened and that it closed.
 */
#include "app/AnalyticsManager.h"
#include "app/AppViewModel.h"
#include "app/TutorialTargetRegistry.h"
#include "connectors/ProcessManager.h"
#include "storage/DatabaseManager.h"
#include "support/StorageFixture.h"
#include "ui/SessionTestDoubles.h"
#include "ui/sessions/SessionEditSheet.h"
#include "ui/sessions/SessionListView.h"
#include "ui/sessions/SessionListViewModel.h"
#include "ui/sessions/SessionRowView.h"
#include "ui/sessions/SessionSettingsSheet.h"
#include "ui/sessions/SessionSettingsViewModel.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace std::chrono_literals;

namespace {

// The session list in a window over a real database; S2 is the most recently updated.
struct ListViewFixture
{
    // The objects are built in dependency order: the model takes the app and analytics, and the
    // view takes the app and the model.
    ListViewFixture()
    {
        analytics = std::make_unique<AnalyticsManager>(storage.manager().settings(), client);
        app = std::make_unique<AppViewModel>(storage.manager());
        model = std::make_unique<SessionListViewModel>(*app, *analytics, processes, runner);
        // The narrow 280x500 window lets only part of a long list fit, which
        // rowsAreMadeAsTheyComeIntoView relies on.
        window.resize(280, 500);
        // The view is a child of the window, so the window deletes it; the raw pointer is never
        // freed by hand.
        view = new SessionListView(*app, *model, targets, &window);
        view->resize(window.size());
    }

    // Adds one agent and two sessions. Fixed updated_at values put S2 first; S2 also gets the
    // brainstorm purpose, a description and A1 as its facilitator.
    void addSessions()
    {
        storage.addAgent(
            QStringLiteral("A1"), QStringLiteral("アキラ"), QStringLiteral("2026-01-01 00:00:00"));
        storage.addSession(QStringLiteral("S1"), QStringLiteral("週末の旅行計画"));
        storage.addSession(QStringLiteral("S2"), QStringLiteral("新機能の設計"));
        // Explicit timestamps keep the order from depending on how fast the rows were inserted.
        storage.db().execute(
            QStringLiteral("UPDATE sessions SET updated_at = '2026-01-01 00:00:00' WHERE id = 'S1'"));
        storage.db().execute(
            QStringLiteral("UPDATE sessions SET updated_at = '2026-01-02 00:00:00', "
                           "purpose = 'brainstorm', description = '古い説明' WHERE id = 'S2'"));
        // Membership is inserted directly, so S2 shows one agent and S1 shows none.
        storage.db().execute(QStringLiteral(
            "INSERT INTO session_agents (session_id, agent_id, is_facilitator) VALUES ('S2', 'A1', 1)"));
    }

    // Reads titles in list order by taking each item's session id from Qt::UserRole and asking the
    // view for that row's widget.
    QStringList rowTitles() const
    {
        QStringList titles;
        for (int index = 0; index < view->list()->count(); ++index)
            titles.append(
                view->row(view->list()->item(index)->data(Qt::UserRole).toString())->session().title);
        return titles;
    }

    // Reads one column of a sessions row: "<no row>" when the session is gone, and an empty string
    // when the value is not text.
    QString stored(const QString &column, const QString &id)
    {
        // The column name is formatted into the SQL, while the id is bound as a parameter.
        const auto row = storage.db().queryFirst(
            QStringLiteral("SELECT %1 FROM sessions WHERE id = ?").arg(column), {SQLiteValue::text(id)});
        return row ? row->cbegin()->asText().value_or(QString()) : QStringLiteral("<no row>");
    }

    StorageFixture storage;
    // Declared before runner, because members are initialised in declaration order and runner is
    // built from notes.path().
    QTemporaryDir notes;
    ProcessManager processes {200ms};
    NotesOnlyRunner runner {notes.path()};
    RecordingAnalyticsClient client;
    TutorialTargetRegistry targets;
    std::unique_ptr<AnalyticsManager> analytics;
    std::unique_ptr<AppViewModel> app;
    std::unique_ptr<SessionListViewModel> model;
    // Declared after model and app, so the window and its child view are destroyed before the
    // objects the view was given.
    QWidget window;
    SessionListView *view = nullptr;
};

// Returns the visible top-level dialog of type T with this object name, or nullptr, so callers can
// test for both open and closed.
template<typename T> T *openDialog(const QString &name)
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<T *>(widget);
            dialog && dialog->isVisible() && dialog->objectName() == name)
            return dialog;
    }
    return nullptr;
}

} // namespace

class TestSessionListView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void showsRowsOrEmptyState()
    {
        ListViewFixture f;
        f.window.show();
        // Waiting for exposure makes the isVisible checks below reflect a shown window.
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QCOMPARE(
            f.view->findChild<QLabel *>(QStringLiteral("heading"))->text(), QStringLiteral("セッション"));
        // With an empty database, the empty-state widget shows and the list is hidden.
        QVERIFY(f.view->emptyState()->isVisible());
        QVERIFY(!f.view->list()->isVisible());
        QVERIFY(f.view->emptyState()->findChild<QLabel *>()->text() == QStringLiteral("No sessions yet"));
        // The new-session button is registered as the AddSession tutorial target when the view is
        // built.
        QCOMPARE(f.targets.target(TutorialTarget::AddSession), f.view->newSessionButton());

        f.addSessions();
        // Reloading through the app view model is enough for the view to switch to rows.
        f.app->reloadSessions();
        QVERIFY(f.view->list()->isVisible());
        QVERIFY(!f.view->emptyState()->isVisible());
        // S2 comes first because its updated_at is later.
        QCOMPARE(
            f.rowTitles(), (QStringList {QStringLiteral("新機能の設計"), QStringLiteral("週末の旅行計画")}));
        SessionRowView *row = f.view->row(QStringLiteral("S2"));
        // The agent count uses the singular for 1 and the plural for 0.
        QCOMPARE(row->findChild<QLabel *>(QStringLiteral("agentCount"))->text(), QStringLiteral("1 agent"));
        QCOMPARE(row->findChild<QLabel *>(QStringLiteral("purpose"))->text(),
            QStringLiteral("ブレインストーミング"));
        QVERIFY(!row->findChild<QLabel *>(QStringLiteral("purposeIcon"))->pixmap().isNull());
        QCOMPARE(f.view->row(QStringLiteral("S1"))->findChild<QLabel *>(QStringLiteral("agentCount"))->text(),
            QStringLiteral("0 agents"));

        // One click emits newSessionRequested exactly once.
        QSignalSpy requested(f.view, &SessionListView::newSessionRequested);
        f.view->newSessionButton()->click();
        QCOMPARE(requested.count(), 1);
    }

    void menuOffersEditSettingsDelete()
    {
        ListViewFixture f;
        f.addSessions();
        // Loading through the list model gives the rows without showing the window.
        f.model->loadSessions();
        // The test owns the returned menu and deletes it at the end.
        QMenu *menu = f.view->row(QStringLiteral("S1"))->buildMenu();
        QStringList entries;
        for (QAction *action : menu->actions())
            entries.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        // Separators are recorded as "-" so that their position is checked too.
        QCOMPARE(entries, (QStringList {"Edit", "Settings", "-", "Delete"}));
        for (QAction *action : menu->actions())
            QVERIFY(action->isSeparator() || !action->icon().isNull());

        // "Settings" opens the session's settings sheet over the window.
        menu->findChild<QAction *>(QStringLiteral("settings"))->trigger();
        auto *sheet = openDialog<SessionSettingsSheet>(QStringLiteral("sessionSettingsSheet"));
        QVERIFY(sheet);
        QCOMPARE(sheet->sessionId(), QStringLiteral("S1"));
        QCOMPARE(sheet->viewModel().sessionId(), QStringLiteral("S1"));
        QCOMPARE(sheet->parentWidget(), &f.window);
        // The sheet is parented to the window and is window-modal.
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        sheet->close();
        delete menu;
    }

    // Each row gives the title and description typed into the edit sheet and the values expected
    // in the sessions table afterwards.
    void editSheetWrites_data()
    {
        QTest::addColumn<QString>("typedTitle");
        QTest::addColumn<QString>("typedDescription");
        QTest::addColumn<QString>("storedTitle");
        QTest::addColumn<QString>("storedDescription");
        // The title loses its spaces and newline, while the description keeps its leading space,
        // inner newline and trailing space.
        QTest::newRow("trimmed title, description as typed")
            << QStringLiteral("  設計レビュー \n") << QStringLiteral(" 新しい説明\n二行目 ")
            << QStringLiteral("設計レビュー") << QStringLiteral(" 新しい説明\n二行目 ");
        // Keeping the title and clearing the description reads back an empty description.
        QTest::newRow("unchanged title, new description")
            << QStringLiteral("新機能の設計") << QStringLiteral("") << QStringLiteral("新機能の設計")
            << QString();
    }

    void editSheetWrites()
    {
        QFETCH(QString, typedTitle);
        QFETCH(QString, typedDescription);
        QFETCH(QString, storedTitle);
        QFETCH(QString, storedDescription);
        ListViewFixture f;
        f.addSessions();
        f.model->loadSessions();
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));

        // A double click opens the sheet with the current values.
        SessionRowView *row = f.view->row(QStringLiteral("S2"));
        // A double click opens the sheet; QTRY polls because it may appear only after pending
        // events run.
        QTest::mouseDClick(row, Qt::LeftButton);
        QTRY_VERIFY(openDialog<SessionEditSheet>(QStringLiteral("sessionEditSheet")));
        auto *sheet = openDialog<SessionEditSheet>(QStringLiteral("sessionEditSheet"));
        QCOMPARE(sheet->titleField()->text(), QStringLiteral("新機能の設計"));
        QCOMPARE(sheet->descriptionEditor()->toPlainText(), QStringLiteral("古い説明"));

        sheet->titleField()->setText(typedTitle);
        sheet->descriptionEditor()->setPlainText(typedDescription);
        // The row is written by the time click() returns, so the checks below do not wait.
        sheet->saveButton()->click();
        QCOMPARE(f.stored(QStringLiteral("title"), QStringLiteral("S2")), storedTitle);
        QCOMPARE(f.stored(QStringLiteral("description"), QStringLiteral("S2")), storedDescription);
        QTRY_VERIFY(!openDialog<SessionEditSheet>(QStringLiteral("sessionEditSheet")));
        QCOMPARE(f.rowTitles().first(), storedTitle);
        // A notes file for S2 eventually appears through the runner after the save.
        QTRY_VERIFY(QFile::exists(f.runner.notesPath(QStringLiteral("S2"))));
    }

    void editSheetRefusesBlankTitleAndCancelWritesNothing()
    {
        ListViewFixture f;
        f.addSessions();
        f.model->loadSessions();
        f.window.show();
        // updated_at is captured to show that cancelling changes not even the timestamp.
        const QString before = f.stored(QStringLiteral("updated_at"), QStringLiteral("S1"));

        SessionEditSheet *sheet = f.view->row(QStringLiteral("S1"))->editSession();
        // A title of spaces and a tab disables Save.
        sheet->titleField()->setText(QStringLiteral(" \t "));
        QVERIFY(!sheet->saveButton()->isEnabled());
        // Return in the title field does not save a blank title either.
        QTest::keyClick(sheet->titleField(), Qt::Key_Return);
        QCOMPARE(f.stored(QStringLiteral("title"), QStringLiteral("S1")), QStringLiteral("週末の旅行計画"));

        sheet->titleField()->setText(QStringLiteral("別の題"));
        sheet->descriptionEditor()->setPlainText(QStringLiteral("書きかけ"));
        // Escape closes the sheet and discards the typed title and description.
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTRY_VERIFY(!openDialog<SessionEditSheet>(QStringLiteral("sessionEditSheet")));
        QCOMPARE(f.stored(QStringLiteral("title"), QStringLiteral("S1")), QStringLiteral("週末の旅行計画"));
        QCOMPARE(f.stored(QStringLiteral("description"), QStringLiteral("S1")), QString());
        QCOMPARE(f.stored(QStringLiteral("updated_at"), QStringLiteral("S1")), before);
    }

    void deleteAsksFirst()
    {
        ListViewFixture f;
        f.addSessions();
        f.app->reloadSessions();
        // S2 is selected app-wide before S1 is deleted.
        f.app->setSelectedSessionId(QStringLiteral("S2"));
        f.window.show();

        QMessageBox *box = f.view->row(QStringLiteral("S1"))->confirmDelete();
        // The question quotes the session title.
        QCOMPARE(box->text(), QStringLiteral("Delete \"週末の旅行計画\"?"));
        QCOMPARE(box->informativeText(),
            QStringLiteral("This will permanently delete the session and all its messages."));
        box->findChild<QPushButton *>(QStringLiteral("cancelDelete"))->click();
        // The short wait lets any queued work run before the test checks that nothing was deleted.
        QTest::qWait(50);
        QCOMPARE(f.stored(QStringLiteral("title"), QStringLiteral("S1")), QStringLiteral("週末の旅行計画"));
        QCOMPARE(f.rowTitles().size(), 2);

        // Deleting another session keeps the selection; deleting the selected one clears it.
        QSignalSpy finished(f.model.get(), &SessionListViewModel::deletionFinished);
        box = f.view->row(QStringLiteral("S1"))->confirmDelete();
        QCOMPARE(box->buttonRole(box->findChild<QPushButton *>(QStringLiteral("confirmDelete"))),
            QMessageBox::DestructiveRole);
        box->findChild<QPushButton *>(QStringLiteral("confirmDelete"))->click();
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(f.stored(QStringLiteral("title"), QStringLiteral("S1")), QStringLiteral("<no row>"));
        QCOMPARE(f.rowTitles(), QStringList {QStringLiteral("新機能の設計")});
        QCOMPARE(f.app->selectedSessionId(), std::optional<QString>(QStringLiteral("S2")));
        // The list's current item is still selected after a row was removed.
        QVERIFY(f.view->list()->currentItem()->isSelected());

        // Deleting the selected S2 clears the app-wide selection and leaves the empty state.
        f.view->row(QStringLiteral("S2"))
            ->confirmDelete()
            ->findChild<QPushButton *>(QStringLiteral("confirmDelete"))
            ->click();
        QTRY_COMPARE(finished.count(), 2);
        QCOMPARE(f.app->selectedSessionId(), std::nullopt);
        QVERIFY(f.view->emptyState()->isVisible());
    }

    void selectionMirrorsTheAppBothWays()
    {
        ListViewFixture f;
        f.addSessions();
        f.app->reloadSessions();
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));

        // Clicking a row selects its session app-wide.
        QListWidget *list = f.view->list();
        // Item 1 is S1, since S2 sorts first.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
        QCOMPARE(f.app->selectedSessionId(), std::optional<QString>(QStringLiteral("S1")));

        // The app-wide selection moves the list's.
        f.app->setSelectedSessionId(QStringLiteral("S2"));
        // Selection set from the app selects exactly one item and highlights only that row's
        // widget.
        QCOMPARE(list->selectedItems().size(), 1);
        QCOMPARE(list->selectedItems().first()->data(Qt::UserRole).toString(), QStringLiteral("S2"));
        QVERIFY(f.view->row(QStringLiteral("S2"))->isHighlighted());
        QVERIFY(!f.view->row(QStringLiteral("S1"))->isHighlighted());

        // Reloads (of both lists) re-select the row and write nothing back.
        QSignalSpy written(f.app.get(), &AppViewModel::selectedSessionIdChanged);
        f.model->loadSessions();
        f.app->reloadSessions();
        f.model->renameSession(QStringLiteral("S1"), QStringLiteral("改題"));
        // After the rename S1 is first in the list, yet S2 stays selected.
        QCOMPARE(f.rowTitles().first(), QStringLiteral("改題"));
        QCOMPARE(list->selectedItems().size(), 1);
        QCOMPARE(list->selectedItems().first()->data(Qt::UserRole).toString(), QStringLiteral("S2"));
        QCOMPARE(written.count(), 0);
        QVERIFY(f.view->row(QStringLiteral("S2"))->isHighlighted());
        QCOMPARE(f.app->selectedSessionId(), std::optional<QString>(QStringLiteral("S2")));

        // A selection of a session the list does not have leaves no row selected.
        f.app->setSelectedSessionId(std::nullopt);
        QVERIFY(list->selectedItems().isEmpty());
    }

    // A long list makes the rows on screen; scrolling or selecting makes the others as they come.
    void rowsAreMadeAsTheyComeIntoView()
    {
        ListViewFixture f;
        // 60 sessions with ids S00 to S59, padded to two digits.
        for (int i = 0; i < 60; ++i)
            f.storage.addSession(
                QStringLiteral("S%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("会議 %1").arg(i));
        f.app->reloadSessions();
        f.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QListWidget *list = f.view->list();
        QCOMPARE(list->count(), 60);
        // The number of SessionRowView children equals the number of row widgets built so far.
        const auto made = [list] { return list->findChildren<SessionRowView *>().size(); };
        QVERIFY(made() > 0);
        // Fewer than 30 of 60 are built; the message prints the actual count on failure.
        QVERIFY2(made() < 30, qPrintable(QString::number(made())));
        // The rows on screen have their widgets, at the first row's height.
        const QModelIndex top = list->indexAt(QPoint(0, 0));
        const QModelIndex bottom = list->indexAt(QPoint(0, list->viewport()->height() - 1));
        for (int row = top.row(); row <= bottom.row(); ++row) {
            QWidget *widget = list->itemWidget(list->item(row));
            QVERIFY(widget);
            QCOMPARE(list->visualItemRect(list->item(row)).height(), widget->sizeHint().height());
        }

        // Scrolling to the bottom builds the last row's widget.
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        QVERIFY(list->itemWidget(list->item(59)));

        // Selecting a session far down scrolls to its row, made and highlighted.
        list->verticalScrollBar()->setValue(0);
        // The id is read from the item instead of being assumed, because list order comes from the
        // stored sessions.
        const QString far = list->item(30)->data(Qt::UserRole).toString();
        QVERIFY(!list->itemWidget(list->item(30)));
        // Selecting it scrolls to row 30, builds its widget and highlights it.
        f.app->setSelectedSessionId(far);
        auto *row = qobject_cast<SessionRowView *>(list->itemWidget(list->item(30)));
        QVERIFY(row);
        QVERIFY(row->isHighlighted());
        QCOMPARE(row->session().id, far);
    }
};

// A full QApplication main is used because these tests show widgets.
QTEST_MAIN(TestSessionListView)
#include "tst_SessionListView.moc"

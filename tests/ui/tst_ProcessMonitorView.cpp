/*
 * Runs the process monitor panel against a real database fixture and checks what it shows as runs
 * are added, settings change and sessions switch. Monitor seeds two sessions with one member each,
 * plus an agent in no session, and builds an AppViewModel on the same storage. It turns Run values
 * into process_logs rows and creates a shown ProcessMonitorView over a ProcessMonitorViewModel
 * that reloads on a short interval. Because loads happen in the background and rows are built over
 * several event-loop turns, most checks poll with QTRY until listShown() or a row appears. Some
 * tests use a one-hour interval so that only the load they trigger can change the list.
 */
#include "app/AppViewModel.h"
#include "storage/DatabaseManager.h"
#include "support/LogCapture.h"
#include "support/PanelDoubles.h"
#include "support/StorageFixture.h"
#include "ui/panels/ProcessLogRowView.h"
#include "ui/panels/ProcessMonitorView.h"
#include "ui/panels/ProcessMonitorViewModel.h"
#include "ui/panels/ProcessRowHeader.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QToolButton>

namespace {

using namespace std::chrono_literals;

struct Run
{
    // Every field has a default, so a test's designated initializer names only the fields that
    // matter, in declaration order.
    QString id = {};
    QString session = QStringLiteral("S1");
    QString agent = QStringLiteral("A1");
    ProcessStatus status = ProcessStatus::completed;
    // For example, second = 65 becomes the start time 10:01:05Z, and ordering by start time orders
    // the list.
    int second = 0; // start time, seconds after 10:00:00 UTC
    QString role = QStringLiteral("agent");
    std::optional<QString> stdoutText = std::nullopt;
    std::optional<QString> stderrText = std::nullopt;
    std::optional<QString> messageId = std::nullopt;
    QStringList args = {};
};

// Two sessions with one member each (S1: Aki, S2: Ben), a recording launcher and short
// intervals.
struct Monitor
{
    // Storage is declared first, so it is built before app reads its manager and destroyed after
    // app and the launcher.
    StorageFixture storage;
    AppViewModel app {storage.manager()};
    RecordingProcessLauncher launcher;

    // Background reads of the views' models end before the database goes.
    ~Monitor() { QThreadPool::globalInstance()->waitForDone(); }

    // A9 is added as an agent but joins no session, so its runs have no member to take a name or
    // avatar from.
    Monitor()
    {
        storage.addSession(QStringLiteral("S1"));
        storage.addSession(QStringLiteral("S2"));
        storage.addAgent(QStringLiteral("A1"), QStringLiteral("Aki"), QStringLiteral("2026-01-01 00:00:00"));
        storage.addAgent(QStringLiteral("A2"), QStringLiteral("Ben"), QStringLiteral("2026-01-01 00:00:01"));
        storage.addAgent(QStringLiteral("A9"), QStringLiteral("Gone"), QStringLiteral("2026-01-01 00:00:02"));
        storage.db().execute(QStringLiteral(
            "INSERT INTO session_agents (session_id, agent_id) VALUES ('S1', 'A1'), ('S2', 'A2')"));
        app.reloadSessions();
        // The tests start with S1 selected, so views built from here list S1's runs.
        app.setSelectedSessionId(QStringLiteral("S1"));
    }

    void add(const Run &run)
    {
        ProcessLog log;
        log.id = run.id;
        log.sessionId = run.session;
        log.agentId = run.agent;
        log.command = QStringLiteral("/usr/bin/claude");
        log.args = run.args;
        log.status = run.status;
        // The start time is 10:MM:SSZ, with minutes and seconds from Run::second, both zero-padded
        // to two digits.
        log.startTime = QStringLiteral("2026-03-01T10:%1:%2Z")
                            .arg(run.second / 60, 2, 10, QLatin1Char('0'))
                            .arg(run.second % 60, 2, 10, QLatin1Char('0'));
        log.role = run.role;
        log.stdoutPreview = run.stdoutText;
        log.stderrPreview = run.stderrText;
        log.messageId = run.messageId;
        // Only runs that have ended get an end time, an exit code (1 for failed, else 0), 2500 ms
        // and 1234 tokens. A running row therefore shows no figures.
        if (run.status != ProcessStatus::running) {
            log.endTime = QStringLiteral("2026-03-01T11:00:00Z");
            log.exitCode = run.status == ProcessStatus::failed ? 1 : 0;
            log.executionMs = 2500;
            log.tokenEstimate = 1234;
        }
        // The message row is written first, so a run's messageId points at a stored message that a
        // jump can scroll to.
        if (run.messageId)
            storage.addMessage(*run.messageId, run.session, MessageRole::Agent, QStringLiteral("x"));
        storage.manager().processLogs().insert(log);
    }

    void setDebug(const QString &value)
    {
        storage.manager().settings().set(QStringLiteral("debug.processMonitor"), value);
    }

    // The default 40 ms interval makes reloads come quickly. Tests pass 1h to stop periodic
    // reloads and see only the loads they cause.
    std::unique_ptr<ProcessMonitorView> view(std::chrono::milliseconds interval = 40ms)
    {
        auto view = std::make_unique<ProcessMonitorView>(
            new ProcessMonitorViewModel(app, storage.manager(), launcher, interval));
        view->resize(320, 700);
        // The view is shown here because the model loads only while its view is shown.
        view->show();
        return view;
    }

    // Reads the status straight from the table, not through the model, so the check does not wait
    // for a reload.
    QString statusOf(const QString &id)
    {
        const auto row = storage.db().queryFirst(
            QStringLiteral("SELECT status FROM process_logs WHERE id = ?"), {SQLiteValue::text(id)});
        return Row::text(*row, QStringLiteral("status"));
    }
};

QStringList rowIds(const ProcessMonitorView &view)
{
    QStringList ids;
    for (ProcessLogRowView *row : view.rows())
        ids << row->content().run.log().id;
    return ids;
}

QString labelText(QWidget *parent, const QString &name)
{
    auto *label = parent->findChild<QLabel *>(name);
    return label ? label->text() : QStringLiteral("<none>");
}

// Lists the context menu's action object names in order. Tests compare this list to see which
// actions appear for a run.
QStringList menuItems(ProcessLogRowView *row)
{
    std::unique_ptr<QMenu> menu(row->createContextMenu(nullptr));
    QStringList names;
    for (QAction *action : menu->actions())
        names << action->objectName();
    return names;
}

// Waits until the list shows a row for every run (rows are built over several turns).
bool listShown(const ProcessMonitorView &view)
{
    return view.state() == ProcessMonitorView::State::List
        && view.rows().size() == view.viewModel().runs().size();
}

// Waits until the model has finished `count` more loads.
void waitForLoads(ProcessMonitorViewModel &model, int count)
{
    // Each load sets refreshing on and then off, which is two signals per load. The spy exists
    // only from this call, so earlier loads are not counted.
    QSignalSpy spy(&model, &ProcessMonitorViewModel::refreshingChanged);
    QTRY_VERIFY_WITH_TIMEOUT(spy.count() >= 2 * count, 10000);
}

} // namespace

class TestProcessMonitorView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void noSessionShowsTheEmptyState()
    {
        Monitor m;
        // With no session selected there is nothing to load, and the panel settles on its empty
        // state while refresh stays enabled.
        m.app.setSelectedSessionId(std::nullopt);
        auto view = m.view();
        QTRY_COMPARE(view->state(), ProcessMonitorView::State::Empty);
        QCOMPARE(view->totalLabel()->text(), QStringLiteral("Total: 0"));
        QVERIFY(view->runningBadge()->isHidden());
        QVERIFY(view->refreshButton()->isEnabled());
        QCOMPARE(labelText(view.get(), QStringLiteral("title")), QStringLiteral("Process Monitor"));
    }

    void listsOldestFirstWithCounts()
    {
        Monitor m;
        // L0 to L4 start at seconds 50, 40, 30, 20 and 10, so L4 is oldest and shown first. L0 to
        // L2 are running, which gives the badge count of 3.
        for (int i = 0; i < 5; ++i)
            m.add({.id = QStringLiteral("L%1").arg(i),
                .status = i < 3 ? ProcessStatus::running : ProcessStatus::completed,
                .second = 50 - i * 10});
        // The S2 run is left out of both the list and the total.
        m.add(
            {.id = QStringLiteral("other"), .session = QStringLiteral("S2"), .agent = QStringLiteral("A2")});
        auto view = m.view();
        QTRY_VERIFY(listShown(*view));
        QCOMPARE(rowIds(*view), (QStringList {"L4", "L3", "L2", "L1", "L0"}));
        QCOMPARE(view->totalLabel()->text(), QStringLiteral("Total: 5"));
        QVERIFY(!view->runningBadge()->isHidden());
        QCOMPARE(view->runningCountLabel()->text(), QStringLiteral("3"));

        // A new run shows at the bottom at the next load; the other rows are kept as they are.
        ProcessLogRowView *first = view->rows().first();
        // Second 59 is later than all existing runs, so L5 goes to the end.
        m.add({.id = QStringLiteral("L5"), .status = ProcessStatus::failed, .second = 59});
        QTRY_COMPARE(rowIds(*view).size(), 6);
        QCOMPARE(rowIds(*view).last(), QStringLiteral("L5"));
        // The same row object is still first, so existing rows are reused across loads rather than
        // rebuilt.
        QCOMPARE(view->rows().first(), first);
        QCOMPARE(view->totalLabel()->text(), QStringLiteral("Total: 6"));
    }

    // Only the newest 200 runs are read, oldest of them first; the header counts them all.
    void boundKeepsTheTrueTotal()
    {
        // The three-digit zero-padded ids make R005 the sixth oldest of 205 runs. Inserting them
        // in one transaction keeps the setup quick.
        Monitor m;
        m.storage.db().transaction([&] {
            for (int i = 0; i < 205; ++i)
                m.add({.id = QStringLiteral("R%1").arg(i, 3, 10, QLatin1Char('0')), .second = i});
        });
        auto view = m.view();
        QTRY_VERIFY(listShown(*view));
        const QStringList ids = rowIds(*view);
        QCOMPARE(ids.size(), ProcessMonitorViewModel::kMaxRuns);
        // The five oldest runs, R000 to R004, fall outside the limit, while the total still counts
        // all 205.
        QCOMPARE(ids.first(), QStringLiteral("R005"));
        QCOMPARE(ids.last(), QStringLiteral("R204"));
        QCOMPARE(view->totalLabel()->text(), QStringLiteral("Total: 205"));
    }

    // Only the exact lower-case text "true" turns debug mode on; "1", "TRUE" and a missing setting
    // leave it off.
    void debugFlag_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("debug");
        QTest::newRow("absent") << QString() << false;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("one") << "1" << false;
        QTest::newRow("capitals") << "TRUE" << false;
        QTest::newRow("true") << "true" << true;
    }
    void debugFlag()
    {
        QFETCH(QString, value);
        QFETCH(bool, debug);
        Monitor m;
        m.add({.id = QStringLiteral("L1")});
        if (!value.isNull())
            m.setDebug(value);
        auto view = m.view();
        QTRY_VERIFY(listShown(*view));
        QCOMPARE(!view->debugBadge()->isHidden(), debug);
        ProcessLogRowView *row = view->rows().first();
        const ProcessRowHeader::Content &header = row->header()->content();
        QCOMPARE(header.isDebugMode, debug);
        // Normal mode shows the summary; debug mode the name over the command.
        QCOMPARE(row->header()->shownSummary().isEmpty(), debug);
        QCOMPARE(header.command, QStringLiteral("/usr/bin/claude"));
        QCOMPARE(header.agentName, QStringLiteral("Aki"));

        // A change of the setting shows at the next load.
        m.setDebug(debug ? QStringLiteral("false") : QStringLiteral("true"));
        QTRY_COMPARE(view->debugBadge()->isHidden(), debug);
    }

    void expansionSurvivesReloadsAndSessionSwitches()
    {
        Monitor m;
        m.add({.id = QStringLiteral("L1")});
        m.add({.id = QStringLiteral("L2"), .second = 5});
        m.add({.id = QStringLiteral("B1"), .session = QStringLiteral("S2"), .agent = QStringLiteral("A2")});
        auto view = m.view();
        QTRY_VERIFY(listShown(*view));
        ProcessLogRowView *row = view->row(QStringLiteral("L1"));
        // Details are created only when a row is first expanded.
        QVERIFY(!row->details());
        QTest::mouseClick(row->header(), Qt::LeftButton);
        QVERIFY(row->details());
        QCOMPARE(labelText(row->details(), QStringLiteral("value Duration")), QStringLiteral("2.5s"));
        QCOMPARE(labelText(row->details(), QStringLiteral("value Tokens")), QStringLiteral("1234"));
        QVERIFY(row->details()->findChild<QLabel *>(QStringLiteral("value Start Time")));
        QVERIFY(row->details()->findChild<QLabel *>(QStringLiteral("value End Time")));
        // In normal mode the details show figures and times but no command line.
        QVERIFY(!row->details()->findChild<QLabel *>(QStringLiteral("value Command")));

        // Three full reloads keep both the same row object and its open details, while L2 stays
        // collapsed.
        waitForLoads(view->viewModel(), 3);
        QCOMPARE(view->row(QStringLiteral("L1")), row);
        QVERIFY(row->details());
        QVERIFY(!view->row(QStringLiteral("L2"))->details());

        // Another session's runs replace the list at once; its empty state waits for a load.
        m.app.setSelectedSessionId(QStringLiteral("S2"));
        // Loading, or already the list when the worker's read was done before it was awaited.
        QVERIFY(!view->row(QStringLiteral("L1")));
        // The rows of the old session are gone at once, but the panel does not flash its empty
        // state while S2 loads.
        QVERIFY(view->state() != ProcessMonitorView::State::Empty);
        QTRY_COMPARE(rowIds(*view), QStringList {"B1"});
        m.app.setSelectedSessionId(QStringLiteral("S1"));
        QTRY_COMPARE(rowIds(*view), (QStringList {"L1", "L2"}));
        // Coming back to S1 reopens L1's details, so the expanded state is kept per run id across
        // session switches.
        QVERIFY(view->row(QStringLiteral("L1"))->details());

        // A second click collapses.
        QTest::mouseClick(view->row(QStringLiteral("L1"))->header(), Qt::LeftButton);
        QVERIFY(!view->row(QStringLiteral("L1"))->details());
    }

    void debugDetailsReadOutputsWhereShown()
    {
        Monitor m;
        m.setDebug(QStringLiteral("true"));
        // 501 characters is one over the 500-character limit, while L2 below has exactly 500.
        const QString longOut = QString(501, QLatin1Char('x'));
        m.add({.id = QStringLiteral("L1"),
            .status = ProcessStatus::failed,
            .stdoutText = longOut,
            .stderrText = QStringLiteral("エラー"),
            .args = {QStringLiteral("-p"), QStringLiteral("こんにちは")}});
        m.add({.id = QStringLiteral("L2"),
            .second = 1,
            .stdoutText = QString(500, QLatin1Char('y')),
            .stderrText = QString()});
        auto view = m.view();
        QTRY_VERIFY(listShown(*view));
        // The list read carries no output text.
        QVERIFY(!view->viewModel().run(QStringLiteral("L1"))->log().stdoutPreview);

        ProcessLogRowView *row = view->row(QStringLiteral("L1"));
        QTest::mouseClick(row->header(), Qt::LeftButton);
        QTRY_VERIFY(
            row->details() && row->details()->findChild<QPlainTextEdit *>(QStringLiteral("stdoutText")));
        QWidget *details = row->details();
        QCOMPARE(labelText(details, QStringLiteral("value Command")), QStringLiteral("/usr/bin/claude"));
        QCOMPARE(labelText(details, QStringLiteral("value Arguments")), QStringLiteral("-p こんにちは"));
        QCOMPARE(labelText(details, QStringLiteral("value Exit Code")), QStringLiteral("1"));
        QCOMPARE(labelText(details, QStringLiteral("value Role")), QStringLiteral("agent"));
        QCOMPARE(details->findChild<QPlainTextEdit *>(QStringLiteral("stdoutText"))->toPlainText(), longOut);
        QCOMPARE(details->findChild<QPlainTextEdit *>(QStringLiteral("stderrText"))->toPlainText(),
            QStringLiteral("エラー"));

        // "Show All" above 500 characters raises the limit; copying takes the whole text.
        auto *showAll = details->findChild<QPushButton *>(QStringLiteral("showAll Stdout"));
        QVERIFY(showAll);
        QCOMPARE(showAll->text(), QStringLiteral("Show All"));
        // The button toggles its label, and the row records that it now shows the full stdout.
        showAll->click();
        QCOMPARE(showAll->text(), QStringLiteral("Collapse"));
        QVERIFY(row->showsFullStdout());
        // Copying gives the whole 501-character text, not a shortened preview.
        details->findChild<QToolButton *>(QStringLiteral("copy Stdout"))->click();
        QCOMPARE(QApplication::clipboard()->text(), longOut);
        details->findChild<QToolButton *>(QStringLiteral("copy Arguments"))->click();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("-p こんにちは"));
        // The short stderr gets no "Show All" button.
        QVERIFY(!details->findChild<QPushButton *>(QStringLiteral("showAll Stderr")));

        // Exactly 500 characters: no "Show All"; no arguments, no line; empty stderr, no block.
        ProcessLogRowView *other = view->row(QStringLiteral("L2"));
        QTest::mouseClick(other->header(), Qt::LeftButton);
        QTRY_VERIFY(
            other->details() && other->details()->findChild<QPlainTextEdit *>(QStringLiteral("stdoutText")));
        QVERIFY(!other->details()->findChild<QPushButton *>(QStringLiteral("showAll Stdout")));
        // An empty argument list gives no Arguments line, and an empty stderr string gives no
        // stderr block.
        QVERIFY(!other->details()->findChild<QLabel *>(QStringLiteral("value Arguments")));
        QVERIFY(!other->details()->findChild<QPlainTextEdit *>(QStringLiteral("stderrText")));

        // "Copy Stdout" in the menu reads the whole output.
        QApplication::clipboard()->clear();
        // The menu is built for L1, whose output is longer than the limit, and the copy still
        // yields all of it. The check polls for the clipboard text.
        std::unique_ptr<QMenu> menu(row->createContextMenu(nullptr));
        menu->findChild<QAction *>(QStringLiteral("copyStdout"))->trigger();
        QTRY_COMPARE(QApplication::clipboard()->text(), longOut);
    }

    void menus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("hasMessage");
        QTest::addColumn<bool>("debug");
        QTest::addColumn<QString>("output");
        QTest::addColumn<QStringList>("items");
        // Force kill is offered only for a running run, jump only when a message id is set, and
        // copy stdout only in debug mode with non-empty output. A completed run without a message
        // in normal mode gets an empty menu.
        const int running = int(ProcessStatus::running), completed = int(ProcessStatus::completed);
        QTest::newRow("running with a message")
            << running << true << false << "" << QStringList {"forceKill", "jumpToMessage"};
        QTest::newRow("completed without a message")
            << completed << false << false << "out" << QStringList {};
        QTest::newRow("debug with output")
            << completed << false << true << "out" << QStringList {"copyStdout"};
        QTest::newRow("debug with empty output")
            << completed << true << true << "" << QStringList {"jumpToMessage"};
    }
    void menus()
    {
        QFETCH(int, status);
        QFETCH(bool, hasMessage);
        QFETCH(bool, debug);
        QFETCH(QString, output);
        QFETCH(QStringList, items);
        Monitor m;
        if (debug)
            m.setDebug(QStringLiteral("true"));
        m.add({.id = QStringLiteral("L1"),
            .status = ProcessStatus(status),
            .stdoutText = output,
            .messageId = hasMessage ? std::optional(QStringLiteral("M1")) : std::nullopt});
        auto view = m.view();
        QTRY_VERIFY(listShown(*view));
        QCOMPARE(menuItems(view->row(QStringLiteral("L1"))), items);
    }

    // The stop and the guarded update happen before any other event: the run's own closing
    // update then finds it cancelled and leaves it so.
    void forceKillStopsAndMarksCancelled()
    {
        Monitor m;
        m.add({.id = QStringLiteral("L1"), .status = ProcessStatus::running});
        m.add({.id = QStringLiteral("L2"), .second = 1});
        // With a one-hour interval no periodic reload happens, so the reload checked below must
        // come from the kill itself.
        auto view = m.view(1h);
        QTRY_VERIFY(listShown(*view));
        std::unique_ptr<QMenu> menu(view->row(QStringLiteral("L1"))->createContextMenu(nullptr));
        menu->findChild<QAction *>(QStringLiteral("forceKill"))->trigger();
        // The launcher recorded the cancel request for L1 alone.
        QCOMPARE(m.launcher.cancelled, QStringList {"L1"});
        QCOMPARE(m.statusOf(QStringLiteral("L1")), QStringLiteral("cancelled"));
        const auto end
            = m.storage.db().queryFirst(QStringLiteral("SELECT end_time FROM process_logs WHERE id = 'L1'"));
        // The end time written by the kill is in SQLite's "yyyy-MM-dd HH:mm:ss" form, the form
        // formatTime reads as UTC.
        QVERIFY(QDateTime::fromString(
            Row::text(*end, QStringLiteral("end_time")), QStringLiteral("yyyy-MM-dd HH:mm:ss"))
                    .isValid());
        ProcessLog closing = m.storage.manager().processLogs().fetchForSession(QStringLiteral("S1")).first();
        closing.status = ProcessStatus::completed;
        // A later attempt to finish the run as completed is refused and changes nothing, because
        // the run is no longer running.
        QVERIFY(!m.storage.manager().processLogs().finishRunning(closing));
        QCOMPARE(m.statusOf(QStringLiteral("L1")), QStringLiteral("cancelled"));

        // The list reloads at once, whatever the cycle.
        QTRY_COMPARE(view->row(QStringLiteral("L1"))->header()->content().status, ProcessStatus::cancelled);
        // After the reload the cancelled run no longer offers force kill, and with no running run
        // left the badge hides.
        QVERIFY(!menuItems(view->row(QStringLiteral("L1"))).contains(QStringLiteral("forceKill")));
        QVERIFY(view->runningBadge()->isHidden());

        // A run that has ended keeps its status.
        view->viewModel().forceKill(QStringLiteral("L2"));
        QCOMPARE(m.statusOf(QStringLiteral("L2")), QStringLiteral("completed"));
    }

    void jumpsOnlyScrollTheChat()
    {
        Monitor m;
        m.add({.id = QStringLiteral("L1"), .messageId = QStringLiteral("M1")});
        m.add({.id = QStringLiteral("L2"), .second = 1});
        m.app.setRightPanelMode(AppViewModel::RightPanelMode::Process);
        auto view = m.view();
        QTRY_VERIFY(listShown(*view));
        QSignalSpy scrolls(&m.app, &AppViewModel::scrollToMessageIdChanged);

        // L2 has no message id, so a double click emits no scroll request. The short wait gives a
        // stray signal time to arrive.
        QTest::mouseDClick(view->row(QStringLiteral("L2")), Qt::LeftButton);
        QTest::qWait(20);
        QCOMPARE(scrolls.count(), 0);

        QTest::mouseDClick(view->row(QStringLiteral("L1")), Qt::LeftButton);
        QTRY_COMPARE(m.app.scrollToMessageId(), std::optional(QStringLiteral("M1")));
        // The target is cleared so that the menu's jump below has to set it again.
        m.app.setScrollToMessageId(std::nullopt);
        std::unique_ptr<QMenu> menu(view->row(QStringLiteral("L1"))->createContextMenu(nullptr));
        menu->findChild<QAction *>(QStringLiteral("jumpToMessage"))->trigger();
        QCOMPARE(m.app.scrollToMessageId(), std::optional(QStringLiteral("M1")));
        QCOMPARE(m.app.selectedSessionId(), std::optional(QStringLiteral("S1")));
        // Jumping only sets the scroll target and leaves the selected session and the right panel
        // mode unchanged.
        QCOMPARE(m.app.rightPanelMode(), AppViewModel::RightPanelMode::Process);
    }

    void namesAndAvatarsComeFromTheSessionsMembers()
    {
        Monitor m;
        m.add({.id = QStringLiteral("L1"), .status = ProcessStatus::running});
        m.add({.id = QStringLiteral("L2"), .agent = QStringLiteral("A9"), .second = 1});
        m.add({.id = QStringLiteral("L3"),
            .second = 2,
            .role = QStringLiteral("reaction"),
            .stdoutText = QStringLiteral("{\"reaction\": \"👍\"}")});
        auto view = m.view();
        QTRY_VERIFY(listShown(*view));
        const ProcessRowHeader *known = view->row(QStringLiteral("L1"))->header();
        QCOMPARE(known->shownSummary(), QStringLiteral("Aki is processing..."));
        QCOMPARE(ProcessRowHeader::statusLabel(known->content().status), QStringLiteral("Running"));
        QVERIFY(known->content().avatar);
        // A running run has no duration, since add() gives figures only to runs that have ended.
        QCOMPARE(known->content().duration, QString()); // still running: no figures
        // A9 is no member of S1.
        const ProcessRowHeader *stranger = view->row(QStringLiteral("L2"))->header();
        // A9 is no member of S1, so the summary says "Unknown" and no avatar is shown, though the
        // run's own figures still appear.
        QCOMPARE(stranger->shownSummary(), QStringLiteral("Unknown responded"));
        QVERIFY(!stranger->content().avatar);
        QCOMPARE(stranger->content().duration, QStringLiteral("2.5s"));
        QCOMPARE(stranger->content().tokens, QStringLiteral("1234"));
        // The reaction summary takes its emoji from the stdout JSON stored for L3.
        QCOMPARE(view->row(QStringLiteral("L3"))->header()->shownSummary(), QStringLiteral("Aki reacted 👍"));
    }

    void failedLoadEmptiesTheListAndKeepsTheBadge()
    {
        Monitor m;
        m.add({.id = QStringLiteral("L1")});
        m.setDebug(QStringLiteral("true"));
        auto view = m.view();
        QTRY_VERIFY(listShown(*view));
        QVERIFY(!view->debugBadge()->isHidden());
        // The capture starts before the failure, so the error logged by the failing load is
        // recorded.
        LogCapture logs;
        // Renaming the settings table makes the next load fail, which empties the list while the
        // debug badge keeps its last state.
        m.storage.db().execute(QStringLiteral("ALTER TABLE settings RENAME TO settings_away"));
        QTRY_COMPARE(view->state(), ProcessMonitorView::State::Empty);
        QVERIFY(!view->debugBadge()->isHidden());
        QVERIFY(logs.messages(QStringLiteral("colloquin.ProcessMonitor"))
                    .first()
                    .startsWith(QStringLiteral("Failed to load process logs: ")));
        // The next load tries again.
        m.storage.db().execute(QStringLiteral("ALTER TABLE settings_away RENAME TO settings"));
        QTRY_VERIFY(listShown(*view));
    }

    // A load started for one session never lands after another was selected.
    void lateResultAfterASessionSwitchIsDropped()
    {
        Monitor m;
        m.add({.id = QStringLiteral("L1")});
        m.add({.id = QStringLiteral("B1"), .session = QStringLiteral("S2"), .agent = QStringLiteral("A2")});
        // The one-hour interval means S1's first load is the only load running when the session
        // switches.
        auto view = m.view(1h);
        QVERIFY(view->viewModel().isRefreshing()); // S1's load is under way
        m.app.setSelectedSessionId(QStringLiteral("S2"));
        QTRY_VERIFY(listShown(*view));
        QCOMPARE(rowIds(*view), QStringList {"B1"});
        // The 50 ms wait gives S1's late result time to arrive, and the list must still show only
        // B1.
        QTest::qWait(50);
        QCOMPARE(rowIds(*view), QStringList {"B1"});
        QVERIFY(!view->viewModel().isRefreshing());
    }

    void loadsOnlyWhileShown()
    {
        Monitor m;
        auto view = m.view();
        // The test waits for one full load first, so hiding the view happens from a known, settled
        // state.
        waitForLoads(view->viewModel(), 1);
        view->hide();
        QVERIFY(!view->viewModel().isActive());
        // A load under way when it was hidden still ends; none starts after it.
        QTRY_VERIFY(!view->viewModel().isRefreshing());
        QSignalSpy loads(&view->viewModel(), &ProcessMonitorViewModel::refreshingChanged);
        // 150 ms spans several 40 ms intervals, and while the view is hidden none of them starts a
        // load.
        QTest::qWait(150);
        QCOMPARE(loads.count(), 0);
        view->show();
        // Showing the view again starts at least one full load, which is two refreshing changes.
        QTRY_VERIFY(loads.count() >= 2);
    }
};

QTEST_MAIN(TestProcessMonitorView)
#include "tst_ProcessMonitorView.moc"

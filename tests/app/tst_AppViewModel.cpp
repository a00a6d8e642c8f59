/*
 * Checks AppViewModel over a StorageFixture. Construction reads sessions, agents and settings, and
 * a decay pass asked for later runs the callback given to the constructor on a worker thread
 * before decayFinished is emitted. When the settings read fails at construction, the lists already
 * read stay and the decay pass never starts; later failed reloads keep the previous values and
 * emit nothing. Setters and reloads signal only when the value really changes. The last tests
 * cover the static right-panel mode helpers: parsing raw values, which round-trip, and the two
 * modes the picker offers with their Japanese labels.
 */
#include "app/AppViewModel.h"
#include "support/StorageFixture.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>

class TestAppViewModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void loadsTheThreeListsAndRunsTheDecayPassOnAWorker()
    {
        StorageFixture storage;
        storage.addSession(QStringLiteral("S1"));
        storage.addAgent(QStringLiteral("A"), QStringLiteral("Ann"), QStringLiteral("2026-01-01T00:00:00Z"));
        // Atomic because the callback writes it on the worker thread while the test reads it on
        // this one.
        std::atomic<bool> ranOffTheGuiThread {false};
        QThread *gui = QThread::currentThread();
        AppViewModel vm(storage.manager(),
            [&ranOffTheGuiThread, gui] { ranOffTheGuiThread = QThread::currentThread() != gui; });
        QCOMPARE(vm.sessions().size(), 1);
        QCOMPARE(vm.agents().size(), 1);
        // A fresh fixture's settings already hold a "ui.theme" entry, so the settings read
        // succeeded.
        QVERIFY(vm.settings().contains(QStringLiteral("ui.theme")));
        QSignalSpy finished(&vm, &AppViewModel::decayFinished);
        QVERIFY(!vm.isDecayRunning()); // not before it is asked for
        vm.startDecayPass();
        // Waits up to 5 seconds for the worker to finish and emit decayFinished.
        QVERIFY(finished.wait(5000));
        QVERIFY(ranOffTheGuiThread);
    }

    void aFailingReadKeepsWhatWasReadAndSkipsTheDecayPass()
    {
        StorageFixture storage;
        storage.addSession(QStringLiteral("S1"));
        storage.addAgent(QStringLiteral("A"), QStringLiteral("Ann"), QStringLiteral("2026-01-01T00:00:00Z"));
        // Sessions and agents are read before settings, so only the settings read fails here.
        storage.db().execute(QStringLiteral("DROP TABLE settings"));
        bool ran = false;
        AppViewModel vm(storage.manager(), [&ran] { ran = true; });
        QCOMPARE(vm.sessions().size(), 1);
        QCOMPARE(vm.agents().size(), 1);
        QVERIFY(vm.settings().isEmpty());
        vm.startDecayPass();
        // The failed read at construction stops the pass from starting: it is not running now, and
        // after 20 ms the callback has still not been called.
        QVERIFY(!vm.isDecayRunning());
        QTest::qWait(20);
        QVERIFY(!ran);
    }

    void settersNotifyOnlyOnAChange()
    {
        StorageFixture storage;
        AppViewModel vm(storage.manager());
        QSignalSpy selected(&vm, &AppViewModel::selectedSessionIdChanged);
        QSignalSpy mode(&vm, &AppViewModel::rightPanelModeChanged);
        QSignalSpy settings(&vm, &AppViewModel::settingsChanged);
        QSignalSpy tutorial(&vm, &AppViewModel::showTutorialChanged);
        QSignalSpy step(&vm, &AppViewModel::tutorialStepChanged);
        QSignalSpy sessions(&vm, &AppViewModel::sessionsChanged);
        QSignalSpy explain(&vm, &AppViewModel::pendingExplainFilePathChanged);
        QSignalSpy scroll(&vm, &AppViewModel::scrollToMessageIdChanged);

        vm.setSelectedSessionId(QStringLiteral("S1"));
        // The repeated id emits nothing, and clearing emits once more: two changes in all.
        vm.setSelectedSessionId(QStringLiteral("S1"));
        vm.setSelectedSessionId(std::nullopt);
        QCOMPARE(selected.size(), 2);
        vm.setRightPanelMode(AppViewModel::RightPanelMode::Process);
        vm.setRightPanelMode(AppViewModel::RightPanelMode::Workspace);
        // One change from two calls shows the mode starts as Process: only the switch to Workspace
        // emits.
        QCOMPARE(mode.size(), 1);
        vm.setSettings(vm.settings());
        QCOMPARE(settings.size(), 0);
        vm.setShowTutorial(false);
        vm.setShowTutorial(true);
        vm.setTutorialStep(0);
        vm.setTutorialStep(2);
        QCOMPARE(tutorial.size(), 1);
        // Likewise the tutorial starts hidden and at step 0, so only the second call of each pair
        // emits.
        QCOMPARE(step.size(), 1);
        vm.setPendingExplainFilePath(QStringLiteral("/a"));
        vm.setPendingExplainFilePath(QStringLiteral("/a"));
        vm.setScrollToMessageId(std::nullopt);
        QCOMPARE(explain.size(), 1);
        // The first path emits once and its repeat nothing; the scroll target starts empty, so
        // clearing it emits nothing.
        QCOMPARE(scroll.size(), 0);
        // A reload that reads the same rows tells no one; a changed row does.
        vm.setSessions(vm.sessions());
        vm.reloadSessions();
        QCOMPARE(sessions.size(), 0);
        // The same id with a new title changes the stored row, so the first reload emits and the
        // second, reading the same rows, does not.
        storage.addSession(QStringLiteral("S1"), QStringLiteral("First"));
        vm.reloadSessions();
        vm.reloadSessions();
        QCOMPARE(sessions.size(), 1);
    }

    void selectedSessionFollowsTheList()
    {
        StorageFixture storage;
        storage.addSession(QStringLiteral("S1"), QStringLiteral("First"));
        AppViewModel vm(storage.manager());
        // selectedSession looks the id up in the loaded list: nothing is selected yet, and an id
        // not in the list gives no session.
        QVERIFY(!vm.selectedSession());
        vm.setSelectedSessionId(QStringLiteral("S1"));
        QCOMPARE(vm.selectedSession()->title, QStringLiteral("First"));
        vm.setSelectedSessionId(QStringLiteral("gone"));
        QVERIFY(!vm.selectedSession());
    }

    void failedReloadsKeepThePreviousValues()
    {
        StorageFixture storage;
        storage.addAgent(QStringLiteral("A"), QStringLiteral("Ann"), QStringLiteral("2026-01-01T00:00:00Z"));
        AppViewModel vm(storage.manager());
        const auto settings = vm.settings();
        storage.db().execute(QStringLiteral("DROP TABLE settings"));
        storage.db().execute(QStringLiteral("DROP TABLE agents"));
        QSignalSpy changed(&vm, &AppViewModel::settingsChanged);
        vm.reloadSettings();
        // With both tables dropped, the reloads fail and the settings and the one agent stay as
        // they were, with no change signal.
        QCOMPARE(vm.settings(), settings);
        QCOMPARE(changed.size(), 0);
        vm.reloadAgents();
        QCOMPARE(vm.agents().size(), 1);
    }

    void rightPanelModeFromRawValue_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<int>("mode"); // -1: none
        QTest::newRow("process") << "process" << int(AppViewModel::RightPanelMode::Process);
        QTest::newRow("workspace") << "workspace" << int(AppViewModel::RightPanelMode::Workspace);
        QTest::newRow("memory") << "memory" << int(AppViewModel::RightPanelMode::Memory);
        // Parsing is case-sensitive: "Process" and the empty string give no mode.
        QTest::newRow("capitalised") << "Process" << -1;
        QTest::newRow("empty") << "" << -1;
    }

    void rightPanelModeFromRawValue()
    {
        QFETCH(QString, raw);
        QFETCH(int, mode);
        const auto parsed = AppViewModel::rightPanelModeFromRawValue(raw);
        QCOMPARE(parsed ? int(*parsed) : -1, mode);
        // A parsed mode's rawValue gives back the exact input.
        if (parsed)
            QCOMPARE(AppViewModel::rawValue(*parsed), raw);
    }

    void pickerOffersTwoModes()
    {
        const auto modes = AppViewModel::availableModes();
        // Memory parses but is not offered: the picker lists only Process and Workspace, in that
        // order.
        QCOMPARE(modes.size(), 2);
        QCOMPARE(AppViewModel::label(modes.at(0)), QStringLiteral("プロセス"));
        QCOMPARE(AppViewModel::label(modes.at(1)), QStringLiteral("ワークスペース"));
    }
};

QTEST_GUILESS_MAIN(TestAppViewModel)
#include "tst_AppViewModel.moc"

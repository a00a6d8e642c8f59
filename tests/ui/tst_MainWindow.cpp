#include "app/AppViewModel.h"
#include "app/ToastManager.h"
#include "app/TutorialTargetRegistry.h"
#include "storage/DatabaseManager.h"
#include "storage/SettingsRepository.h"
#include "support/StorageFixture.h"
#include "ui/common/GuardedDialog.h"
#include "ui/common/ThemeManager.h"
#include "ui/shell/FirstLaunchSequence.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/SettingsWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTimer>

namespace {

// The services a main window needs, on a real temporary database.
struct Shell
{
    // Declared first because app is built from storage.manager() in its initializer, and members
    // are constructed in declaration order.
    StorageFixture storage;
    AppViewModel app {storage.manager()};
    ToastManager toasts;
    TutorialTargetRegistry targets;

    // Builds a window over these services, with empty hooks by default. Tests hold the window
    // after the Shell, so the window is destroyed first.
    std::unique_ptr<MainWindow> window(ShellHooks hooks = {})
    {
        return std::make_unique<MainWindow>(app, toasts, targets, std::move(hooks));
    }
    // Writes a row into the fixture database's settings, which the onboarding and tutorial rules
    // read.
    void setSetting(const QString &key, const QString &value)
    {
        storage.manager().settings().set(key, value);
    }
};

// A first-launch sheet standing in for the real ones: one button completes it.
GuardedDialog *fakeSheet(QWidget *parent, const QString &name, ShellHooks::Completion done)
{
    // The button is a child of the dialog and is found by tests under the name "complete". done is
    // copied into the lambda, so it stays valid after this function returns and is called once per
    // click.
    auto *dialog = new GuardedDialog(parent);
    dialog->setObjectName(name);
    auto *complete = new QPushButton(QStringLiteral("完了"), dialog);
    complete->setObjectName(QStringLiteral("complete"));
    QObject::connect(complete, &QPushButton::clicked, dialog, [done] { done(); });
    return dialog;
}

// A connector sheet whose "complete" saves; its own rejection (Escape, its close) cancels, as
// the real sheet's cancel does.
GuardedDialog *fakeConnectorSheet(QWidget *parent, ShellHooks::SetupCompletion done)
{
    // The button reports done(true) by wrapping done; the rejected connection is the only path to
    // done(false).
    GuardedDialog *dialog = fakeSheet(parent, QStringLiteral("connectorSetup"), [done] { done(true); });
    QObject::connect(dialog, &QDialog::rejected, dialog, [done] { done(false); });
    return dialog;
}

// Coach marks that record what they were built with.
struct CoachMarks
{
    // builds counts the layers made. lastStep starts at -1, which no step uses, until the first
    // build.
    int builds = 0;
    int lastStep = -1;
    QHash<TutorialTarget, QRect> lastTargets;
    ShellHooks::Completion next, skip;

    void install(ShellHooks &hooks)
    {
        // The lambda captures this, so a CoachMarks must outlive any window holding these hooks;
        // the tests declare it before the window. next and skip keep the latest callbacks, so
        // pressing them acts on the current step. A plain child widget stands in as the overlay.
        hooks.coachMarks = [this](QWidget *parent, int step, const QHash<TutorialTarget, QRect> &targets,
                               ShellHooks::Completion onNext, ShellHooks::Completion onSkip) {
            ++builds;
            lastStep = step;
            lastTargets = targets;
            next = onNext;
            skip = onSkip;
            return new QWidget(parent);
        };
    }
};

// A first start: onboarding is needed and a stand-in onboarding sheet opens.
ShellHooks firstStartHooks()
{
    // No connector hook is set, so onboarding follows the start directly, as
    // withoutAConnectorSheetOnboardingFollowsTheStart shows.
    ShellHooks hooks;
    hooks.needsOnboarding = [] { return true; };
    hooks.onboarding = [](QWidget *parent, ShellHooks::Completion done) {
        return fakeSheet(parent, QStringLiteral("onboarding"), done);
    };
    return hooks;
}

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Widths are read only after the window is exposed, once the splitter has laid out its
    // columns.
    void frame()
    {
        Shell shell;
        auto window = shell.window();
        QCOMPARE(window->windowTitle(), QStringLiteral("Colloquin.AI"));
        QCOMPARE(window->size(), QSize(1200, 800));
        QCOMPARE(window->minimumSize(), QSize(900, 600));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QCOMPARE(window->sidebar()->width(), 260);
        QCOMPARE(window->rightPanel()->width(), 300);
        QCOMPARE(window->sidebar()->minimumWidth(), 220);
        QCOMPARE(window->sidebar()->maximumWidth(), 320);
        QCOMPARE(window->rightPanel()->minimumWidth(), 250);
        QCOMPARE(window->rightPanel()->maximumWidth(), 400);
        QVERIFY(!window->storageWarning()->isVisible());

        // The side columns fold away by their handle; the chat does not.
        QVERIFY(window->splitter()->isCollapsible(0));
        QVERIFY(!window->splitter()->isCollapsible(1));
        QVERIFY(window->splitter()->isCollapsible(2));

        // Widening the window gives the space to the conversation, within the side limits.
        window->resize(1600, 800);
        // Polled, because the splitter hands out the new width only once the resize has been
        // processed.
        QTRY_VERIFY(window->content()->width() > 600);
        QVERIFY(window->sidebar()->width() <= 320);
        QVERIFY(window->rightPanel()->width() <= 400);
    }

    // The bar grows to show every line of a several-line error, wrapped to the window's width.
    void theWarningShowsTheWholeError_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("the smallest window") << int(MainWindow::kMinimumWidth);
        QTest::newRow("the default window") << int(MainWindow::kDefaultWidth);
    }

    // Six long lines joined by newlines are shown at the row's width. The label's height must
    // reach its heightForWidth at its current width, meaning no wrapped line is cut off, and the
    // bar must end above the splitter rather than cover it.
    void theWarningShowsTheWholeError()
    {
        QFETCH(int, width);
        Shell shell;
        auto window = shell.window();
        window->resize(width, MainWindow::kMinimumHeight);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QStringList lines;
        for (int i = 1; i <= 6; ++i)
            lines.append(QStringLiteral("line %1: the database disk image is malformed, and more words to wrap "
                                        "around the width of the window several times over")
                             .arg(i));
        window->showStorageWarning(QStringLiteral("/data/ColloquinAI/Colloquin.db"), lines.join(QLatin1Char('\n')));
        auto *label = window->storageWarning()->findChild<QLabel *>();
        QTRY_VERIFY(label->isVisible());
        QTRY_VERIFY2(label->height() >= label->heightForWidth(label->width()),
            qPrintable(QStringLiteral("%1 < %2").arg(label->height()).arg(label->heightForWidth(label->width()))));
        QVERIFY(window->storageWarning()->geometry().bottom() < window->splitter()->geometry().top());
    }

    // The bar's label holds both the database path and the error. After 50 ms it is still shown,
    // and the dismiss button hides it.
    void storageWarningStaysUntilDismissed()
    {
        Shell shell;
        auto window = shell.window();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->showStorageWarning(
            QStringLiteral("/data/Colloquin.db"), QStringLiteral("Failed to open database: disk I/O error"));
        QVERIFY(window->storageWarning()->isVisible());
        const QString text = window->storageWarning()->findChild<QLabel *>()->text();
        QVERIFY(text.contains(QStringLiteral("/data/Colloquin.db")));
        QVERIFY(text.contains(QStringLiteral("Failed to open database: disk I/O error")));
        QTest::qWait(50);
        QVERIFY(window->storageWarning()->isVisible());
        auto *dismiss = window->findChild<QPushButton *>(QStringLiteral("dismissStorageWarning"));
        QVERIFY(dismiss);
        dismiss->click();
        QVERIFY(!window->storageWarning()->isVisible());
    }

    // The chat screen hook counts its builds, so the test can tell a rebuilt screen from one that
    // is handed the session again.
    void titleAndPlaceholderFollowTheSelection()
    {
        Shell shell;
        shell.storage.addSession(QStringLiteral("S1"), QStringLiteral("週次の振り返り"));
        shell.app.reloadSessions();
        int built = 0;
        ShellHooks hooks;
        hooks.chatScreen = [&built](QWidget *parent, const Session &) {
            ++built;
            return new QLabel(QStringLiteral("chat"), parent);
        };
        auto window = shell.window(hooks);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(window->placeholder()->isVisible());
        QCOMPARE(window->placeholder()->findChild<QLabel *>(QStringLiteral("placeholderText"))->text(),
            QStringLiteral("Select a session to start chatting"));

        // An id that names no session still shows the placeholder.
        shell.app.setSelectedSessionId(QStringLiteral("gone"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Colloquin.AI"));
        QVERIFY(window->placeholder()->isVisible());

        shell.app.setSelectedSessionId(QStringLiteral("S1"));
        QCOMPARE(window->windowTitle(), QStringLiteral("週次の振り返り"));
        QVERIFY(!window->placeholder()->isVisible());
        // Only once a known session is selected is a chat screen built, and only one.
        QVERIFY(window->chatScreen() && window->chatScreen()->isVisible());
        QCOMPARE(built, 1);

        // A rename reaches the title once the list is reloaded.
        shell.storage.db().execute(QStringLiteral("UPDATE sessions SET title = '改名' WHERE id = 'S1'"));
        // The title changes only on reloadSessions, since the UPDATE above goes straight to the
        // database.
        shell.app.reloadSessions();
        QCOMPARE(window->windowTitle(), QStringLiteral("改名"));
        QCOMPARE(built, 1); // the same chat screen, handed the session again

        shell.app.setSelectedSessionId(std::nullopt);
        QCOMPARE(window->windowTitle(), QStringLiteral("Colloquin.AI"));
        QVERIFY(window->placeholder()->isVisible());
        // Polled, since the screen may go after the title and placeholder have changed.
        QTRY_VERIFY(!window->chatScreen());
    }

    // Two segments select Process and Workspace; a click sets the view model's mode and the page
    // follows it.
    void rightPanelSegments()
    {
        Shell shell;
        auto window = shell.window();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QList<QAbstractButton *> segments = window->segments();
        QCOMPARE(segments.size(), 2);
        QCOMPARE(segments.at(0)->text(), QStringLiteral("プロセス"));
        QCOMPARE(segments.at(1)->text(), QStringLiteral("ワークスペース"));
        QVERIFY(segments.at(0)->isChecked());
        QCOMPARE(window->rightPanelPage()->objectName(), QStringLiteral("processMonitor"));

        QTest::mouseClick(segments.at(1), Qt::LeftButton);
        QCOMPARE(shell.app.rightPanelMode(), AppViewModel::RightPanelMode::Workspace);
        QCOMPARE(window->rightPanelPage()->objectName(), QStringLiteral("workspacePanel"));

        // Memory has a panel but no segment.
        shell.app.setRightPanelMode(AppViewModel::RightPanelMode::Memory);
        QCOMPARE(window->rightPanelPage()->objectName(), QStringLiteral("memoryPanel"));
        // With a mode that has no segment, neither button stays checked; clicking one returns to
        // that button's mode.
        QVERIFY(!segments.at(0)->isChecked() && !segments.at(1)->isChecked());
        QTest::mouseClick(segments.at(0), Qt::LeftButton);
        QCOMPARE(shell.app.rightPanelMode(), AppViewModel::RightPanelMode::Process);
    }

    // A panel is built when its mode is shown and discarded, with its state, when it is left.
    void rightPanelPagesLiveWhileShown()
    {
        // Each page hook counts builds per name and names its widget, so the test can tell which
        // page is current.
        Shell shell;
        QHash<QString, int> builds;
        ShellHooks hooks;
        const auto page = [&builds](const QString &name) {
            return [&builds, name](QWidget *parent) {
                ++builds[name];
                auto *widget = new QWidget(parent);
                widget->setObjectName(name);
                return widget;
            };
        };
        hooks.processMonitor = page(QStringLiteral("process"));
        hooks.workspacePanel = page(QStringLiteral("workspace"));
        hooks.memoryPanel = page(QStringLiteral("memory"));
        auto window = shell.window(std::move(hooks));
        // Only the page for the starting mode, process, is built during construction.
        QCOMPARE(builds, (QHash<QString, int> {{QStringLiteral("process"), 1}}));
        QPointer<QWidget> first = window->rightPanelPage();

        shell.app.setRightPanelMode(AppViewModel::RightPanelMode::Workspace);
        QCOMPARE(window->rightPanelPage()->objectName(), QStringLiteral("workspace"));
        // The old page is deleted, polled because it goes after the switch.
        QTRY_VERIFY(!first);
        shell.app.setRightPanelMode(AppViewModel::RightPanelMode::Process);
        // Coming back builds the process page afresh, and memory, never shown, was never built.
        QCOMPARE(builds.value(QStringLiteral("process")), 2);
        QCOMPARE(builds.value(QStringLiteral("memory")), 0);
        QTRY_COMPARE(window->findChildren<QWidget *>(QStringLiteral("workspace")).size(), 0);
    }

    // Menu titles, action texts and shortcuts, with actions found by object name.
    void menusAndTheSettingsWindow()
    {
        Shell shell;
        auto window = shell.window();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QStringList menus;
        for (QAction *action : window->menuBar()->actions())
            menus.append(action->text());
        QCOMPARE(menus, (QStringList {"ファイル", "ヘルプ"}));
        auto *settings = window->findChild<QAction *>(QStringLiteral("settingsAction"));
        QCOMPARE(settings->text(), QStringLiteral("Settings..."));
        QCOMPARE(settings->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
        auto *quit = window->findChild<QAction *>(QStringLiteral("quitAction"));
        QCOMPARE(quit->text(), QStringLiteral("終了"));
        QCOMPARE(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        QCOMPARE(window->findChild<QAction *>(QStringLiteral("aboutAction"))->text(),
            QStringLiteral("Colloquin.AIについて"));
        // Windows without a title of their own name the product as the main window does; a
        // window's own title stays.
        QDialog untitled(window.get());
        QMessageBox confirmation(window.get());
        QDialog titled(window.get());
        titled.setWindowTitle(QStringLiteral("設定"));
        // The plain dialog and the message box have no title, so showing them gives them the
        // product name, while titled keeps its own.
        for (QWidget *dialog : std::initializer_list<QWidget *> {&untitled, &confirmation, &titled})
            dialog->show();
        QCOMPARE(untitled.windowTitle(), QStringLiteral("Colloquin.AI"));
        QCOMPARE(confirmation.windowTitle(), QStringLiteral("Colloquin.AI"));
        QCOMPARE(titled.windowTitle(), QStringLiteral("設定"));
        for (QWidget *dialog : std::initializer_list<QWidget *> {&untitled, &confirmation, &titled})
            dialog->hide();

        // Ctrl+, opens one non-modal window; again, the same one.
        QVERIFY(!window->settingsWindow());
        // The shortcut opens the settings window; calling openSettings on an open one keeps the
        // same instance rather than building another.
        QTest::keyClick(window.get(), Qt::Key_Comma, Qt::ControlModifier);
        QVERIFY(window->settingsWindow());
        QVERIFY(window->settingsWindow()->isVisible());
        QVERIFY(!window->settingsWindow()->isModal());
        SettingsWindow *first = window->settingsWindow();
        window->openSettings();
        QCOMPARE(window->settingsWindow(), first);
        QCOMPARE(first->minimumSize(), QSize(560, 460));
        // Centred on the main window, wholly on its screen.
        const QRect available = window->screen()->availableGeometry();
        // Its frame lies inside the screen's available area, and its top-left is what placement
        // computes from its size, the main window's frame and that area.
        QVERIFY(available.contains(first->frameGeometry()));
        QCOMPARE(first->frameGeometry().topLeft(),
            SettingsWindow::placement(first->frameGeometry().size(), window->frameGeometry(), available)
                .topLeft());

        // Closing deletes it; the next opening builds a new one with new content.
        QPointer<SettingsWindow> closed = first;
        // QPointer tracks the deletion; once closed, the window is gone and settingsWindow() is
        // null until the next opening builds another.
        first->close();
        QTRY_VERIFY(!closed);
        QVERIFY(!window->settingsWindow());
        window->openSettings();
        QVERIFY(window->settingsWindow());
        QVERIFY(window->settingsWindow()->isVisible());
    }

    // A theme switch (made in the settings window) recolours the right panel's segments.
    void segmentsFollowAThemeSwitch()
    {
        // The checked segment must take the light scheme's accent and the other the application
        // palette's Button colour, polled because recolouring may follow the switch.
        Shell shell;
        ThemeManager theme(*qApp, false);
        auto window = shell.window();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        theme.applySettings({{"ui.theme", "light"}});
        for (QAbstractButton *segment : window->segments()) {
            const QColor expected = segment->isChecked()
                ? ThemeColors::color(ColorToken::Accent, ThemeScheme::Light)
                : QApplication::palette().color(QPalette::Button);
            QTRY_COMPARE(segment->palette().color(QPalette::Button), expected);
        }
        // Switches back to dark before leaving, since the application and its palette carry over
        // into the following tests.
        theme.applySettings({{"ui.theme", "dark"}});
    }

    // Rows place a window of the given size over a main window frame on a 1600x1000 screen.
    // Centred: the main window's centre (800, 500) minus half of 640x560 gives (480, 220). Half
    // off the bottom left: centre (0, 1000) gives (-320, 720), moved inside to (0, 440), as 1000 -
    // 560 = 440. Off the top right: (1480, -380) becomes (960, 0), as 1600 - 640 = 960. A window
    // larger than the screen takes the screen's size at its origin.
    void theSettingsWindowIsPlacedOnScreen_data()
    {
        QTest::addColumn<QRect>("over");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("expected");
        QTest::newRow("centred on the main window")
            << QRect(200, 100, 1200, 800) << QSize(640, 560) << QRect(480, 220, 640, 560);
        QTest::newRow("main window half off the bottom left")
            << QRect(-600, 600, 1200, 800) << QSize(640, 560) << QRect(0, 440, 640, 560);
        QTest::newRow("main window off the top right")
            << QRect(1200, -500, 1200, 800) << QSize(640, 560) << QRect(960, 0, 640, 560);
        QTest::newRow("larger than the screen: shrunk to it")
            << QRect(0, 0, 1600, 1000) << QSize(2000, 1200) << QRect(0, 0, 1600, 1000);
    }
    void theSettingsWindowIsPlacedOnScreen()
    {
        QFETCH(QRect, over);
        QFETCH(QSize, size);
        QFETCH(QRect, expected);
        QCOMPARE(SettingsWindow::placement(size, over, QRect(0, 0, 1600, 1000)), expected);
    }

    // The target is added to the sidebar's layout, so the window owns it until the test deletes
    // it. An overlay needs the tutorial on and a target that is both registered and visible; the
    // coach marks record the step and the target's rectangle.
    void tutorialOverlayNeedsAVisibleRegisteredTarget()
    {
        Shell shell;
        ShellHooks hooks;
        CoachMarks marks;
        marks.install(hooks);
        auto *target = new QPushButton(QStringLiteral("+"));
        auto window = shell.window(hooks);
        window->sidebar()->layout()->addWidget(target);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        shell.app.setShowTutorial(true);
        QVERIFY(!window->tutorialOverlay()); // nothing published yet

        // A registered but hidden view does not count.
        target->hide();
        shell.targets.registerTarget(TutorialTarget::AddAgent, target);
        // A short wait gives the hidden target a chance to produce an overlay before checking that
        // none appeared.
        QTest::qWait(20);
        QVERIFY(!window->tutorialOverlay());

        target->show();
        QTRY_VERIFY(window->tutorialOverlay());
        QVERIFY(window->tutorialOverlay()->isVisible());
        QCOMPARE(marks.lastStep, 0);
        QCOMPARE(marks.lastTargets.keys(), QList<TutorialTarget> {TutorialTarget::AddAgent});
        QCOMPARE(marks.lastTargets.value(TutorialTarget::AddAgent).size(), target->size());

        // Next on steps 0..2 moves on; next on step 3 ends it and stores the flag.
        for (int step = 1; step <= 3; ++step) {
            marks.next();
            QCOMPARE(shell.app.tutorialStep(), step);
            QTRY_COMPARE(marks.lastStep, step);
        }
        // A fourth next, on step 3, ends the tutorial: the flag is off, the step is back to 0, and
        // tutorial.completed is stored as "true".
        marks.next();
        QVERIFY(!shell.app.showTutorial());
        QCOMPARE(shell.app.tutorialStep(), 0);
        QCOMPARE(shell.storage.manager().settings().get("tutorial.completed"), QStringLiteral("true"));
        QTRY_VERIFY(!window->tutorialOverlay());

        // Skip ends it from any step.
        shell.app.setShowTutorial(true);
        QTRY_VERIFY(window->tutorialOverlay());
        // Moves to step 1 first, so skip is shown to end the tutorial from a later step as well.
        marks.next();
        marks.skip();
        QVERIFY(!shell.app.showTutorial());
        QCOMPARE(shell.app.tutorialStep(), 0);

        // The view leaving takes the overlay with it.
        shell.app.setShowTutorial(true);
        QTRY_VERIFY(window->tutorialOverlay());
        // Deleting the registered widget removes the overlay.
        delete target;
        QTRY_VERIFY(!window->tutorialOverlay());
    }

    void tutorialTargetsFollowTheirColumns()
    {
        // The coach marks must report the target in the central widget's coordinates, and report
        // it again whenever the layout moves it.
        Shell shell;
        ShellHooks hooks;
        CoachMarks marks;
        marks.install(hooks);
        // A button placed by hand in a column: only the column moves when the layout changes.
        auto *column = new QWidget;
        column->setFixedHeight(60);
        auto *target = new QPushButton(QStringLiteral("+"), column);
        target->setGeometry(10, 10, 30, 30);
        auto window = shell.window(hooks);
        // Inserted at the top of the sidebar, so a warning bar shown above the splitter pushes it
        // down.
        qobject_cast<QBoxLayout *>(window->sidebar()->layout())->insertWidget(0, column);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        shell.targets.registerTarget(TutorialTarget::AddSession, target);
        shell.app.setShowTutorial(true);
        const auto placed
            = [&] { return QRect(target->mapTo(window->centralWidget(), QPoint(0, 0)), target->size()); };
        QTRY_COMPARE(marks.lastTargets.value(TutorialTarget::AddSession), placed());

        const QRect before = placed();
        // Showing the warning bar moves the column, so the overlay must be rebuilt with the new
        // rectangle.
        window->showStorageWarning(QStringLiteral("/tmp/Colloquin.db"), QStringLiteral("disk I/O error"));
        QTRY_VERIFY(placed() != before);
        QTRY_COMPARE(marks.lastTargets.value(TutorialTarget::AddSession), placed());

        // A folded column leaves nothing to point at.
        const QList<int> sizes = window->splitter()->sizes();
        // Giving the sidebar size 0, and its width to the middle pane, folds the sidebar; the
        // overlay goes while the tutorial flag stays on.
        window->splitter()->setSizes({0, sizes[0] + sizes[1], sizes[2]});
        QTRY_VERIFY(!window->tutorialOverlay());
        QVERIFY(shell.app.showTutorial());
    }

    // For the tutorial to show, onboarding.completed must be exactly "true" (capitals do not
    // count) and tutorial.completed anything but "true". An empty string in a row leaves that key
    // absent.
    void onShowRule_data()
    {
        QTest::addColumn<QString>("onboarding");
        QTest::addColumn<QString>("tutorial");
        QTest::addColumn<bool>("shown");
        QTest::newRow("onboarded, tutorial never finished") << "true"
                                                            << "" << true;
        QTest::newRow("onboarded, tutorial other value") << "true"
                                                         << "yes" << true;
        QTest::newRow("onboarded, tutorial finished") << "true"
                                                      << "true" << false;
        QTest::newRow("not onboarded") << ""
                                       << "" << false;
        QTest::newRow("onboarding TRUE in capitals") << "TRUE"
                                                     << "" << false;
    }
    void onShowRule()
    {
        QFETCH(QString, onboarding);
        QFETCH(QString, tutorial);
        QFETCH(bool, shown);
        Shell shell;
        // Both keys are removed first so that only the values a row sets exist. showTutorial is
        // false until show, because the rule is applied when the window is shown.
        shell.storage.db().execute(QStringLiteral(
            "DELETE FROM settings WHERE key IN ('onboarding.completed', 'tutorial.completed')"));
        if (!onboarding.isEmpty())
            shell.setSetting("onboarding.completed", onboarding);
        if (!tutorial.isEmpty())
            shell.setSetting("tutorial.completed", tutorial);
        auto window = shell.window();
        QVERIFY(!shell.app.showTutorial());
        window->show();
        QCOMPARE(shell.app.showTutorial(), shown);
    }

    // tutorial.completed is removed so the tutorial is due at the end of the sequence;
    // connectorFirstLaunch records the flag the sequence passes to the connector hook.
    void firstLaunchSheetsInOrder()
    {
        Shell shell;
        shell.storage.db().execute(QStringLiteral("DELETE FROM settings WHERE key = 'tutorial.completed'"));
        ShellHooks hooks;
        hooks.needsOnboarding = [] { return true; };
        bool connectorFirstLaunch = false;
        hooks.connectorSetup
            = [&connectorFirstLaunch](QWidget *parent, bool isFirstLaunch, ShellHooks::SetupCompletion done) {
                  connectorFirstLaunch = isFirstLaunch;
                  return fakeConnectorSheet(parent, done);
              };
        hooks.onboarding = [](QWidget *parent, ShellHooks::Completion done) {
            return fakeSheet(parent, QStringLiteral("onboarding"), done);
        };
        auto window = shell.window(hooks);
        FirstLaunchSequence *sequence = window->firstLaunch();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        // The connector sheet comes first, after the first frame, over a window that takes no
        // input meanwhile but is not blocked: its close button and its menu still quit.
        QTRY_VERIFY(sequence->connectorSetup());
        QPointer<GuardedDialog> connector = sequence->connectorSetup();
        QVERIFY(connectorFirstLaunch);
        QVERIFY(sequence->isFirstLaunchSetup());
        QVERIFY(QTest::qWaitForWindowExposed(connector));
        QCOMPARE(connector->parentWidget(), window.get());
        QCOMPARE(connector->windowModality(), Qt::NonModal);
        QCOMPARE(QGuiApplication::modalWindow(), nullptr);
        QVERIFY(!window->centralWidget()->isEnabled());
        QVERIFY(!window->findChild<QAction *>(QStringLiteral("settingsAction"))->isEnabled());
        QVERIFY(window->findChild<QAction *>(QStringLiteral("quitAction"))->isEnabled());

        // Completing it reloads the agents at once and opens onboarding 0.3 s later.
        shell.storage.addAgent(
            QStringLiteral("A1"), QStringLiteral("Alice"), QStringLiteral("2026-01-01T00:00:00Z"));
        QElapsedTimer clock;
        clock.start();
        connector->findChild<QPushButton *>(QStringLiteral("complete"))->click();
        // The agent was stored before the click, so finding one agent here shows the reload ran
        // during the click.
        QCOMPARE(shell.app.agents().size(), 1);
        QTRY_VERIFY(!connector);
        QVERIFY(!sequence->onboarding());
        QVERIFY(window->centralWidget()->isEnabled());
        QTRY_VERIFY(sequence->onboarding());
        // 20 ms of slack allows for timer precision around the onboarding delay.
        QVERIFY(clock.elapsed() >= FirstLaunchSequence::kOnboardingDelayMs - 20);
        QPointer<GuardedDialog> onboarding = sequence->onboarding();
        QVERIFY(QTest::qWaitForWindowExposed(onboarding));
        QCOMPARE(onboarding->windowModality(), Qt::NonModal);
        QVERIFY(!window->centralWidget()->isEnabled());
        // Escape leaves onboarding open and close() returns false, because this sheet cannot be
        // dismissed.
        QTest::keyClick(onboarding, Qt::Key_Escape);
        QVERIFY(onboarding->isVisible());
        QVERIFY(!onboarding->close());

        // After onboarding, the tutorial 0.5 s later.
        QVERIFY(!shell.app.showTutorial());
        onboarding->findChild<QPushButton *>(QStringLiteral("complete"))->click();
        QTRY_VERIFY(!onboarding);
        QVERIFY(window->centralWidget()->isEnabled());
        QVERIFY(window->findChild<QAction *>(QStringLiteral("settingsAction"))->isEnabled());
        // The tutorial is not turned on at the moment onboarding closes; it follows after its
        // delay.
        QVERIFY(!shell.app.showTutorial());
        QTRY_VERIFY(shell.app.showTutorial());
    }

    // Closing the connector sheet without saving ends the first start's sheets for this start:
    // no onboarding, the window free again.
    void closingTheConnectorSheetEndsTheFirstStart_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Escape") << true;
        QTest::newRow("its close button") << false;
    }

    void closingTheConnectorSheetEndsTheFirstStart()
    {
        QFETCH(bool, escape);
        Shell shell;
        ShellHooks hooks = firstStartHooks();
        hooks.connectorSetup = [](QWidget *parent, bool, ShellHooks::SetupCompletion done) {
            return fakeConnectorSheet(parent, done);
        };
        auto window = shell.window(hooks);
        FirstLaunchSequence *sequence = window->firstLaunch();
        window->show();
        QTRY_VERIFY(sequence->connectorSetup());
        QPointer<GuardedDialog> connector = sequence->connectorSetup();
        QVERIFY(QTest::qWaitForWindowExposed(connector));
        if (escape)
            QTest::keyClick(connector, Qt::Key_Escape);
        else
            QVERIFY(connector->close());
        QTRY_VERIFY(!connector);
        QVERIFY(!sequence->isFirstLaunchSetup());
        QVERIFY(!sequence->isOnboardingPending() && !sequence->onboarding());
        QVERIFY(window->centralWidget()->isEnabled());
    }

    // The sequence is built with no window and no hooks, to test the tutorial rule alone; the
    // value "false" counts as not finished.
    void firstLaunchSkipsTheTutorialWhenFinishedBefore()
    {
        Shell shell;
        shell.setSetting("tutorial.completed", "true");
        FirstLaunchSequence sequence(nullptr, shell.app, ShellHooks {});
        sequence.showTutorialIfNeeded();
        QVERIFY(!shell.app.showTutorial());
        shell.setSetting("tutorial.completed", "false");
        sequence.showTutorialIfNeeded();
        QVERIFY(shell.app.showTutorial());
    }

    // Until a connector sheet is there, onboarding follows the start itself, 0.3 s later.
    void withoutAConnectorSheetOnboardingFollowsTheStart()
    {
        // onboarding is absent right after show and appears only after kOnboardingDelayMs, less 20
        // ms of slack, as a sheet that cannot be dismissed.
        Shell shell;
        ShellHooks hooks = firstStartHooks();
        auto window = shell.window(hooks);
        QElapsedTimer clock;
        clock.start();
        window->show();
        QVERIFY(!window->firstLaunch()->onboarding());
        QTRY_VERIFY(window->firstLaunch()->onboarding());
        QVERIFY(clock.elapsed() >= FirstLaunchSequence::kOnboardingDelayMs - 20);
        QVERIFY(!window->firstLaunch()->onboarding()->isDismissable());
    }

    // Ctrl+Q reaches the quit action from the first start's sheet and from an alert open over
    // it (which blocks the window whose menu holds the action).
    void ctrlQReachesTheQuitOverEverySheet()
    {
        // Only the connector sheet is built; over it, the shortcut must still reach the window's
        // quit action.
        Shell shell;
        ShellHooks hooks;
        hooks.needsOnboarding = [] { return true; };
        hooks.connectorSetup = [](QWidget *parent, bool, ShellHooks::SetupCompletion done) {
            return fakeConnectorSheet(parent, done);
        };
        auto window = shell.window(hooks);
        window->show();
        QTRY_VERIFY(window->firstLaunch()->connectorSetup());
        GuardedDialog *sheet = window->firstLaunch()->connectorSetup();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        auto *quit = window->findChild<QAction *>(QStringLiteral("quitAction"));
        // Counted here rather than carried out: the quit itself is the last slot's.
        QObject::disconnect(quit, &QAction::triggered, qApp, nullptr);
        QSignalSpy quits(quit, &QAction::triggered);
        sheet->activateWindow();
        // The key press goes to the active window, so the test waits until the sheet is active.
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(sheet));
        QTest::keyClick(sheet, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quits.size(), 1);

        // open() makes the box window-modal, which blocks the sheet and, as the sheet's ancestor,
        // the main window.
        QMessageBox alert(
            QMessageBox::Warning, QStringLiteral("x"), QStringLiteral("x"), QMessageBox::Ok, sheet);
        alert.open();
        QVERIFY(QTest::qWaitForWindowExposed(&alert));
        alert.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(&alert));
        QTest::keyClick(&alert, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(quits.size(), 2);
    }

    // needsOnboarding is true but no sheet hook is set, so no connector sheet exists and no modal
    // widget appears.
    void withoutHooksNothingOpens()
    {
        Shell shell;
        ShellHooks hooks;
        hooks.needsOnboarding = [] { return true; }; // the sheets themselves are not there yet
        auto window = shell.window(hooks);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QVERIFY(!window->firstLaunch()->connectorSetup());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    // Last: it quits the event loop. Closing the window while a first-start sheet is open (the
    // onboarding, which nothing else waves away) quits the application.
    void closingTheWindowQuitsOverAFirstStartSheet()
    {
        // The close is queued on a zero-delay timer so that it runs inside exec(); exec returns 0
        // only if closing the window quits the application.
        Shell shell;
        ShellHooks hooks = firstStartHooks();
        auto window = shell.window(hooks);
        window->show();
        QTRY_VERIFY(window->firstLaunch()->onboarding());
        QPointer<GuardedDialog> onboarding = window->firstLaunch()->onboarding();
        QVERIFY(QTest::qWaitForWindowExposed(onboarding));
        QTimer::singleShot(0, window.get(), [&window] { window->close(); });
        // Should the quit not follow, this ends the loop with another code.
        QTimer::singleShot(5000, qApp, [] { QCoreApplication::exit(1); });
        // If the quit never comes, the fallback timer makes this compare fail with 1 instead of
        // hanging.
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!window->isVisible());
        // Once the application has quit, the onboarding sheet is either deleted or hidden.
        QVERIFY(!onboarding || !onboarding->isVisible());
    }
};

// A full QApplication is needed, as these tests show widgets.
QTEST_MAIN(TestMainWindow)
#include "tst_MainWindow.moc"

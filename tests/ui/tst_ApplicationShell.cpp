#include "app/AppServices.h"
#include "app/AppViewModel.h"
#include "app/ColloquinApplication.h"
#include "app/SettingsNotifier.h"
#include "app/TutorialTargetRegistry.h"
#include "platform/gui/FirstFrameProbe.h"
#include "storage/DatabaseManager.h"
#include "storage/SQLiteDatabase.h"
#include "storage/SettingsRepository.h"
#include "support/PageDamage.h"
#include "support/TempAppEnvironment.h"
#include "ui/agents/AgentEditorSheet.h"
#include "ui/agents/AgentPanelView.h"
#include "ui/agents/wizard/AgentCreationWizardSheet.h"
#include "ui/chat/ChatHeaderView.h"
#include "ui/chat/ChatView.h"
#include "ui/chat/MessageInputView.h"
#include "ui/common/ThemeManager.h"
#include "ui/onboarding/OnboardingWizardView.h"
#include "ui/onboarding/TutorialGeometry.h"
#include "ui/onboarding/TutorialOverlayView.h"
#include "ui/panels/MemoryPanelView.h"
#include "ui/sessions/SessionCreationWizardView.h"
#include "ui/sessions/SessionCreationWizardViewModel.h"
#include "ui/sessions/SessionListView.h"
#include "ui/sessions/SessionSettingsSheet.h"
#include "ui/settings/SettingsView.h"
#include "ui/shell/ApplicationShell.h"
#include "ui/shell/FirstLaunchSequence.h"
#include "ui/shell/MainWindow.h"

#include <QAbstractButton>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include <future>

namespace {

// A later launch with `arguments`, from another thread, while this one keeps handling events.
SingleInstance::Outcome launchAgain(const QStringList &arguments)
{
    auto second = std::async(std::launch::async, [folder = SingleInstance::defaultFolder(), arguments] {
        SingleInstance other(folder);
        return other.claim({arguments, {}});
    });
    while (second.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready)
        QTest::qWait(10);
    return second.get();
}

} // namespace

// The running application's interface: the theme follows "ui.theme" when the settings window
// reports a change, and a later launch brings the window back.
class TestApplicationShell : public QObject
{
    Q_OBJECT

public:
    explicit TestApplicationShell(ColloquinApplication &app)
        : m_app(app)
    {
    }

private Q_SLOTS:
    void themeFollowsSettingsAndLaterLaunchesRaiseTheWindow()
    {
        QVERIFY(!m_app.claimSingleInstance());
        m_app.openStorage();
        // Cleared here so that the slot does not depend on running first.
        QGuiApplication::setWindowIcon(QIcon());
        ApplicationShell shell(m_app);
        QVERIFY(QGuiApplication::windowIcon().isNull());
        shell.show();
        // The launch tasks and the icon follow the first frame.
        bool launchTasks = false;
        shell.afterFirstFrame([&launchTasks] { launchTasks = true; });
        QVERIFY(!launchTasks);
        QVERIFY(QTest::qWaitForWindowExposed(&shell.window()));
        QCOMPARE(shell.window().windowTitle(), QStringLiteral("Colloquin.AI"));
        QTRY_VERIFY(launchTasks);
        QTRY_VERIFY(!QGuiApplication::windowIcon().isNull());
        QVERIFY(!shell.window().windowIcon().isNull());
        // The media libraries are loaded with the first video, not with the window.
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        QVERIFY(!maps.readAll().contains("libQt6Multimedia"));
        QCOMPARE(shell.theme().scheme(), ThemeScheme::Dark); // the seeded "dark"
        // The memory mode (no segment selects it) shows the memory panel.
        m_app.appViewModel().setRightPanelMode(AppViewModel::RightPanelMode::Memory);
        QVERIFY(qobject_cast<MemoryPanelView *>(shell.window().rightPanelPage()));
        QVERIFY(shell.window().rightPanelPage()->isVisible());

        m_app.storage().settings().set(QStringLiteral("ui.theme"), QStringLiteral("light"));
        QCOMPARE(shell.theme().scheme(), ThemeScheme::Dark); // nothing until the change is reported
        m_app.services().settingsNotifier().notifyChanged();
        QCOMPARE(m_app.appViewModel().settings().value(QStringLiteral("ui.theme")), QStringLiteral("light"));
        QCOMPARE(shell.theme().scheme(), ThemeScheme::Light);
        QCOMPARE(QApplication::palette().color(QPalette::Window),
            ThemeColors::color(ColorToken::Window, ThemeScheme::Light));

        // The settings window opened now has the same palette.
        shell.window().openSettings();
        QVERIFY(qobject_cast<SettingsView *>(shell.window().settingsWindow()->content()));
        QCOMPARE(shell.window().settingsWindow()->palette().color(QPalette::Window),
            ThemeColors::color(ColorToken::Window, ThemeScheme::Light));

        // A later launch shows the hidden window again.
        shell.window().hide();
        QCOMPARE(launchAgain({QStringLiteral("colloquin://x")}), SingleInstance::Outcome::HandedOver);
        QTRY_VERIFY(shell.window().isVisible());
    }

    // A window the window system never exposes (mapped where nobody looks) still lets the work
    // that waits for its first frame run, a few seconds late.
    void workWaitingForAFirstFrameRunsWithoutAnExpose()
    {
        QWidget unseen;
        unseen.winId();
        bool ran = false;
        FirstFrameProbe::afterFirstFrame(&unseen, [&ran] { ran = true; });
        QCoreApplication::processEvents();
        QVERIFY(!ran);
        QTRY_VERIFY_WITH_TIMEOUT(ran, 15000);
    }

    // Runs after the first test, which opened the storage and stored no session: a first start.
    // The connector sheet comes first; once it is completed, onboarding opens over the window,
    // for good.
    void aFirstStartOpensOnboarding()
    {
        QVERIFY(OnboardingWizardViewModel::needsOnboarding(m_app.storage()));
        ApplicationShell shell(m_app);
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell.window()));
        FirstLaunchSequence *sequence = shell.window().firstLaunch();
        QTRY_VERIFY(sequence->connectorSetup());
        QVERIFY(!sequence->onboarding());
        // A later launch brings the window forward with the sheet still over it, focused.
        shell.window().activateFromLaunch(QString());
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget *>(sequence->connectorSetup()));
        sequence->onConnectorSetupComplete(true);
        QTRY_VERIFY(sequence->onboarding());
        auto *onboarding = qobject_cast<OnboardingWizardView *>(sequence->onboarding());
        QVERIFY(onboarding);
        QCOMPARE(onboarding->parentWidget(), &shell.window());
        QCOMPARE(onboarding->windowModality(), Qt::NonModal); // the window can still be closed
        QVERIFY(QTest::qWaitForWindowExposed(onboarding));
        QCOMPARE(onboarding->vm().currentStep(), OnboardingWizardViewModel::Step::welcome);
        QVERIFY(!onboarding->close());
        QVERIFY(onboarding->isVisible());
    }

    // Runs after the first test, which opened the storage.
    void theChatInputIsTheTutorialsMessageInput()
    {
        m_app.storage().db().execute(QStringLiteral("INSERT INTO sessions (id, title) VALUES (?, ?)"),
            {SQLiteValue::text(QStringLiteral("S1")), SQLiteValue::text(QStringLiteral("相談"))});
        m_app.appViewModel().reloadSessions();
        ApplicationShell shell(m_app);
        shell.show();
        m_app.appViewModel().setSelectedSessionId(QStringLiteral("S1"));
        ChatView *chat = nullptr;
        QTRY_VERIFY((chat = shell.window().findChild<ChatView *>()));
        QCOMPARE(m_app.services().tutorialTargets().target(TutorialTarget::MessageInput),
            chat->messageInput()->inputRow());
    }

    void theChatHeaderOpensTheSessionSettings()
    {
        m_app.storage().db().execute(QStringLiteral("INSERT INTO sessions (id, title) VALUES (?, ?)"),
            {SQLiteValue::text(QStringLiteral("S2")), SQLiteValue::text(QStringLiteral("設定"))});
        m_app.appViewModel().reloadSessions();
        ApplicationShell shell(m_app);
        shell.show();
        m_app.appViewModel().setSelectedSessionId(QStringLiteral("S2"));
        ChatView *chat = nullptr;
        QTRY_VERIFY((chat = shell.window().findChild<ChatView *>()));
        QToolButton *settings = chat->header()->settingsButton();
        QVERIFY(settings->isVisibleTo(chat));
        settings->click();
        SessionSettingsSheet *sheet = nullptr;
        QTRY_VERIFY((sheet = shell.window().findChild<SessionSettingsSheet *>()));
        QCOMPARE(sheet->sessionId(), QStringLiteral("S2"));
        sheet->close();
    }

    // Runs after the first test, which opened the storage.
    void newSessionButtonCreatesAndOpensTheSession()
    {
        ApplicationShell shell(m_app);
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell.window()));
        auto *list = shell.window().findChild<SessionListView *>();
        QVERIFY(list);
        QTest::mouseClick(list->newSessionButton(), Qt::LeftButton);
        auto *wizard = shell.window().findChild<SessionCreationWizardView *>();
        QVERIFY(wizard && wizard->isVisible());
        QCOMPARE(wizard->windowModality(), Qt::WindowModal);

        wizard->model().setTitle(QStringLiteral("新しい会議"));
        wizard->model().setCurrentStep(SessionCreationWizardViewModel::Step::NameDescription);
        QTest::mouseClick(wizard->rightButton(), Qt::LeftButton);

        const std::optional<QString> selected = m_app.appViewModel().selectedSessionId();
        QVERIFY(selected);
        QCOMPARE(m_app.appViewModel().selectedSession()->title, QStringLiteral("新しい会議"));
        QVERIFY(shell.window().chatScreen());
        QVERIFY(shell.window().chatScreen()->isVisible());
        QVERIFY(list->row(*selected));
        QTRY_VERIFY(!shell.window().findChild<SessionCreationWizardView *>());
    }

    // Runs after the first test. The sidebar's add button opens the creation wizard over the
    // application's own services: its introduction reports the missing connector. The agent
    // editor, opened from the sidebar, tests connections over them too.
    void theSidebarOpensTheWizardAndTheEditorOverTheAppServices()
    {
        ApplicationShell shell(m_app);
        shell.show();
        auto *add = qobject_cast<QAbstractButton *>(
            m_app.services().tutorialTargets().target(TutorialTarget::AddAgent));
        QVERIFY(add);
        QTRY_VERIFY(add->isVisible());
        add->click();
        AgentCreationWizardSheet *wizard = nullptr;
        QTRY_VERIFY((wizard = shell.window().findChild<AgentCreationWizardSheet *>()));
        QVERIFY(wizard->isVisible());
        QCOMPARE(wizard->windowModality(), Qt::WindowModal);
        wizard->wizard().setConnector(QStringLiteral("no-such-tool"));
        wizard->wizard().setCurrentStep(AgentCreationWizardViewModel::Step::advanced);
        wizard->wizard().goNext();
        QTRY_COMPARE(wizard->wizard().generationError(), QStringLiteral("Connector not found"));
        wizard->reject();

        auto *panel = shell.window().findChild<AgentPanelView *>();
        QVERIFY(panel);
        panel->openEditor(std::nullopt);
        AgentEditorSheet *sheet = nullptr;
        QTRY_VERIFY((sheet = shell.window().findChild<AgentEditorSheet *>()));
        QVERIFY(sheet->isVisible());
        sheet->editorViewModel().setConnector(QStringLiteral("no-such-tool"));
        auto *test = sheet->findChild<QAbstractButton *>(QStringLiteral("testButton"));
        test->click();
        QTRY_VERIFY(sheet->editorViewModel().testResult().has_value());
        QCOMPARE(sheet->editorViewModel().testResult()->error,
            QStringLiteral("コネクタ 'no-such-tool' が見つかりません"));
        sheet->reject();
    }

    // Runs after the first test. A start after onboarding shows the tour over the real screens;
    // the hole follows its target when the window is resized and when the layout moves it.
    void theTourFollowsTheScreensItPointsAt()
    {
        m_app.storage().db().execute(QStringLiteral("INSERT INTO sessions (id, title) VALUES (?, ?)"),
            {SQLiteValue::text(QStringLiteral("S4")), SQLiteValue::text(QStringLiteral("ツアー"))});
        m_app.appViewModel().reloadSessions();
        m_app.storage().settings().set(QStringLiteral("onboarding.completed"), QStringLiteral("true"));
        m_app.storage().db().execute(QStringLiteral("DELETE FROM settings WHERE key = 'tutorial.completed'"));
        ApplicationShell shell(m_app);
        MainWindow &window = shell.window();
        m_app.appViewModel().setSelectedSessionId(QStringLiteral("S4"));
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        TutorialOverlayView *overlay = nullptr;
        QTRY_VERIFY((overlay = qobject_cast<TutorialOverlayView *>(window.tutorialOverlay())));
        overlay->setAnimated(false);
        QWidget *central = window.centralWidget();
        const auto holeOf = [&](TutorialTarget target) {
            auto *view = qobject_cast<QWidget *>(m_app.services().tutorialTargets().target(target));
            return TutorialGeometry::hole(QRectF(QRect(view->mapTo(central, QPoint(0, 0)), view->size())));
        };
        const auto hole = [&] { return overlay->hole().value_or(QRectF()); };
        QTRY_COMPARE(hole(), holeOf(TutorialTarget::MessageInput));
        QCOMPARE(overlay->geometry(), central->rect());

        const QRectF before = hole();
        window.resize(1500, 950);
        QTRY_VERIFY(hole() != before);
        QTRY_COMPARE(hole(), holeOf(TutorialTarget::MessageInput));
        QCOMPARE(overlay->geometry(), central->rect());

        // "次へ" walks the targets with the same overlay.
        const QList<TutorialTarget> rest {
            TutorialTarget::AgentList, TutorialTarget::AddAgent, TutorialTarget::AddSession};
        for (TutorialTarget target : rest) {
            overlay->nextButton()->click();
            QCOMPARE(window.tutorialOverlay(), overlay);
            QTRY_COMPARE(hole(), holeOf(target));
        }
        QCOMPARE(overlay->nextButton()->text(), QStringLiteral("はじめる！"));

        // The warning bar pushes the columns down: the add button moves inside its column.
        const QRectF above = hole();
        window.showStorageWarning(QStringLiteral("/tmp/Colloquin.db"), QStringLiteral("disk I/O error"));
        QTRY_VERIFY(hole() != above);
        QTRY_COMPARE(hole(), holeOf(TutorialTarget::AddSession));

        overlay->nextButton()->click();
        QVERIFY(!m_app.appViewModel().showTutorial());
        QCOMPARE(
            m_app.storage().settings().get(QStringLiteral("tutorial.completed")), QStringLiteral("true"));
        QVERIFY(!window.tutorialOverlay());
    }

    // Runs after the first test. A later launch naming a session opens it here; an unknown id
    // changes nothing.
    void aLaterLaunchOpensTheSessionItNames()
    {
        m_app.storage().db().execute(QStringLiteral("INSERT INTO sessions (id, title) VALUES (?, ?)"),
            {SQLiteValue::text(QStringLiteral("S3")), SQLiteValue::text(QStringLiteral("続き"))});
        m_app.appViewModel().reloadSessions();
        ApplicationShell shell(m_app);
        shell.show();
        QCOMPARE(launchAgain({QStringLiteral("--open-session"), QStringLiteral("S3")}),
            SingleInstance::Outcome::HandedOver);
        QTRY_COMPARE(m_app.appViewModel().selectedSessionId(), std::optional<QString>(QStringLiteral("S3")));
        QTRY_VERIFY(shell.window().chatScreen());

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("No session with the id GONE")));
        QCOMPARE(launchAgain({QStringLiteral("--open-session=GONE")}), SingleInstance::Outcome::HandedOver);
        QTest::qWait(50);
        QCOMPARE(m_app.appViewModel().selectedSessionId(), std::optional<QString>(QStringLiteral("S3")));
    }

    // Runs last: it damages the application's database. Damage that a read meets while the
    // application runs shows the warning bar, and nothing more is written to the file.
    void damageFoundWhileRunningShowsTheWarning()
    {
        ApplicationShell shell(m_app);
        shell.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shell.window()));
        QVERIFY(!shell.window().storageWarning()->isVisible());

        // A table whose pages are on disk and no longer cached, then one of them overwritten.
        SQLiteDatabase &db = m_app.storage().db();
        db.execute(QStringLiteral("CREATE TABLE scratch (x TEXT)"));
        for (int i = 0; i < 100; ++i)
            db.execute(
                QStringLiteral("INSERT INTO scratch VALUES (?)"), {SQLiteValue::text(QString(500, 'z'))});
        const PageDamage::Page page = PageDamage::rootPage(db, QStringLiteral("scratch"));
        db.queryFirst(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        db.queryFirst(QStringLiteral("PRAGMA shrink_memory"));
        PageDamage::overwrite(m_app.storage().filePath(), page);

        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("is damaged")));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, db.query(QStringLiteral("SELECT * FROM scratch")));
        QTRY_VERIFY(shell.window().storageWarning()->isVisible());
        const QString text = shell.window().storageWarning()->findChild<QLabel *>()->text();
        QVERIFY(text.contains(QStringLiteral("書き込みを停止しました")));
        QVERIFY(text.contains(m_app.storage().filePath()));
        QVERIFY(text.contains(QStringLiteral("malformed")));
        QVERIFY_THROWS_EXCEPTION(DatabaseError,
            m_app.storage().settings().set(QStringLiteral("ui.theme"), QStringLiteral("dark")));
    }

private:
    ColloquinApplication &m_app;
};

int main(int argc, char *argv[])
{
    TempAppEnvironment env;
    ColloquinApplication app(argc, argv);
    TestApplicationShell test(app);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ApplicationShell.moc"

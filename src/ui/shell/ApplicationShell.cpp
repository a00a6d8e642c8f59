#include "ui/shell/ApplicationShell.h"

#include "app/AppServices.h"
#include "app/AppViewModel.h"
#include "app/ChatViewModel.h"
#include "app/ColloquinApplication.h"
#include "app/SettingsNotifier.h"
#include "common/MemoryRelease.h"
#include "connectors/ProcessManager.h"
#include "connectors/SandboxManager.h"
#include "platform/gui/DesktopFileOpener.h"
#include "platform/gui/DesktopUrlOpener.h"
#include "platform/gui/FirstFrameProbe.h"
#include "runner/AgentRunner.h"
#include "storage/DatabaseManager.h"
#include "ui/agents/AgentPanelView.h"
#include "ui/chat/ChatView.h"
#include "ui/chat/MessageInputView.h"
#include "ui/common/Icons.h"
#include "ui/common/ThemeManager.h"
#include "ui/connectors/ConnectorSetupSheet.h"
#include "ui/onboarding/OnboardingWizardView.h"
#include "ui/onboarding/OnboardingWizardViewModel.h"
#include "ui/onboarding/TutorialOverlayView.h"
#include "ui/panels/FileDialogDirectoryPicker.h"
#include "ui/panels/MemoryPanelView.h"
#include "ui/panels/ProcessMonitorView.h"
#include "ui/panels/ProcessMonitorViewModel.h"
#include "ui/panels/WorkspacePanelView.h"
#include "ui/panels/WorkspacePanelViewModel.h"
#include "ui/sessions/SessionCreationWizardView.h"
#include "ui/sessions/SessionListView.h"
#include "ui/sessions/SessionListViewModel.h"
#include "ui/sessions/SessionSettingsSheet.h"
#include "ui/settings/SettingsView.h"
#include "ui/shell/MainWindow.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTimer>

namespace {

// A fresh wizard over the app's agents; a created session is selected, which opens its chat.
void openCreationWizard(
    DatabaseManager &storage, AppViewModel &appViewModel, SessionListViewModel &list, QWidget *window)
{
    auto *wizard = new SessionCreationWizardView(
        storage, list, appViewModel.agents(),
        [&appViewModel](const QString &sessionId) {
            appViewModel.reloadSessions();
            appViewModel.setSelectedSessionId(sessionId);
        },
        window);
    wizard->setAttribute(Qt::WA_DeleteOnClose);
    wizard->open();
}

} // namespace

ApplicationShell::ApplicationShell(ColloquinApplication &app, ShellHooks hooks)
    : QObject(&app)
    , m_app(app)
    , m_urlOpener(std::make_unique<DesktopUrlOpener>())
    , m_fileOpener(std::make_unique<DesktopFileOpener>(*m_urlOpener))
    , m_directoryPicker(std::make_unique<FileDialogDirectoryPicker>())
{
    // A long chat's load, like the start, frees megabytes that the C library and SQLite would
    // otherwise keep for good; once things settle they go back to the system.
    m_releaseMemory = new QTimer(this);
    m_releaseMemory->setSingleShot(true);
    m_releaseMemory->setInterval(kReleaseMemoryDelayMs);
    connect(m_releaseMemory, &QTimer::timeout, this, [&app] {
        app.storage().releaseMemory();
        releaseFreedMemory();
    });
    AppViewModel &appViewModel = app.appViewModel();
    m_theme = new ThemeManager(app, true, this);
    m_theme->applySettings(appViewModel.settings());
    // The settings window changed a setting: reload the copy; the theme follows the copy.
    connect(&app.services().settingsNotifier(), &SettingsNotifier::settingsDidChange, &appViewModel,
        &AppViewModel::reloadSettings);
    connect(&appViewModel, &AppViewModel::settingsChanged, m_theme,
        [this, &appViewModel] { m_theme->applySettings(appViewModel.settings()); });

    // The chat column: one chat screen while a session is selected, re-targeted on later selections.
    if (!hooks.chatScreen) {
        hooks.chatScreen = [this, &app, &appViewModel](QWidget *parent, const Session &session) -> QWidget * {
            auto *chat = new ChatView(app.services().chatServices(), appViewModel, session, parent);
            // Once a session's messages are in and shown, what the load used and freed goes back.
            connect(
                &chat->chat(), &ChatViewModel::messagesLoaded, m_releaseMemory, qOverload<>(&QTimer::start));
            chat->messageInput()->registerTutorialTarget(app.services().tutorialTargets());
            chat->setOpeners(*m_urlOpener, *m_fileOpener, app.services().sandbox().baseDir());
            chat->setExportServices({&app.services().clock(), &app.services().toasts(), nullptr});
            chat->setSessionSettingsOpener([&app, chat](const QString &sessionId) {
                SessionSettingsSheet::present(sessionId, app.storage(), chat->window());
            });
            return chat;
        };
        hooks.showSession = [](QWidget *screen, const Session &session) {
            if (auto *chat = qobject_cast<ChatView *>(screen))
                chat->setSession(session);
        };
    }
    if (!hooks.agentPanel)
        hooks.agentPanel = [&app](QWidget *parent) { return AgentPanelView::create(app, parent); };
    if (!hooks.sessionList) {
        hooks.sessionList = [&app, &appViewModel](QWidget *parent) -> QWidget * {
            AppServices &services = app.services();
            auto *model = new SessionListViewModel(
                appViewModel, services.analytics(), services.processes(), services.runner());
            auto *view = new SessionListView(appViewModel, *model, services.tutorialTargets(), parent);
            model->setParent(view);
            QObject::connect(
                view, &SessionListView::newSessionRequested, view, [&app, &appViewModel, model, view] {
                    openCreationWizard(app.storage(), appViewModel, *model, view->window());
                });
            return view;
        };
    }
    // The first launch: onboarding is needed while it was never completed and no session exists.
    // Never over the temporary database a damaged file left: whatever it set up would be lost at
    // the quit, and the next start would ask again.
    if (!hooks.needsOnboarding) {
        hooks.needsOnboarding = [&app] {
            return !app.storage().fallback() && !app.storage().isDamaged()
                && OnboardingWizardViewModel::needsOnboarding(app.storage());
        };
    }
    if (!hooks.connectorSetup) {
        hooks.connectorSetup = [&app](QWidget *parent, bool isFirstLaunch, ShellHooks::SetupCompletion done) {
            auto *sheet = new ConnectorSetupSheet(app.services().connectorSetupServices(),
                ConnectorSetupSheet::InitialMode::list(), isFirstLaunch, parent);
            QObject::connect(sheet, &ConnectorSetupSheet::completed, sheet, std::move(done));
            return static_cast<GuardedDialog *>(sheet);
        };
    }
    if (!hooks.processMonitor) {
        hooks.processMonitor = [&app, &appViewModel](QWidget *parent) -> QWidget * {
            auto *model
                = new ProcessMonitorViewModel(appViewModel, app.storage(), app.services().processes());
            return new ProcessMonitorView(model, parent);
        };
    }
    if (!hooks.workspacePanel) {
        hooks.workspacePanel = [this, &app, &appViewModel](QWidget *parent) -> QWidget * {
            auto *model = new WorkspacePanelViewModel(
                appViewModel, app.storage(), app.services().workspace(), *m_fileOpener);
            return new WorkspacePanelView(model, *m_directoryPicker, WorkspacePanelView::kHoverDelay, parent);
        };
    }
    if (!hooks.memoryPanel) {
        hooks.memoryPanel = [&app, &appViewModel](QWidget *parent) -> QWidget * {
            return new MemoryPanelView(appViewModel, app.storage(), parent);
        };
    }
    if (!hooks.coachMarks) {
        hooks.coachMarks = [](QWidget *parent, int step, const QHash<TutorialTarget, QRect> &targets,
                               ShellHooks::Completion next, ShellHooks::Completion skip) -> QWidget * {
            return new TutorialOverlayView(step, targets, std::move(next), std::move(skip), parent);
        };
        hooks.updateCoachMarks
            = [](QWidget *coachMarks, int step, const QHash<TutorialTarget, QRect> &targets) {
                  auto *overlay = qobject_cast<TutorialOverlayView *>(coachMarks);
                  if (overlay)
                      overlay->setStep(step, targets);
                  return overlay != nullptr;
              };
    }
    // The first launch: onboarding after the connector sheet.
    if (!hooks.onboarding) {
        hooks.onboarding = [&app](QWidget *parent, ShellHooks::Completion done) -> GuardedDialog * {
            return OnboardingWizardView::create(app, std::move(done), parent);
        };
    }
    if (!hooks.settingsContent)
        hooks.settingsContent
            = [&app](QWidget *parent) -> QWidget * { return SettingsView::create(app, parent); };
    m_window = std::make_unique<MainWindow>(
        appViewModel, app.services().toasts(), app.services().tutorialTargets(), std::move(hooks));
    // So does what building the first frame left.
    connect(m_window.get(), &MainWindow::shown, m_releaseMemory, qOverload<>(&QTimer::start));
    if (const auto &fallback = app.storage().fallback())
        m_window->showStorageWarning(fallback->path, fallback->error);
    // Damage found later, by any statement on any thread, shows its own warning on this one.
    const QString databasePath = app.storage().filePath();
    app.storage().setDamageHandler([this, databasePath](const QString &message) {
        QMetaObject::invokeMethod(
            this, [this, databasePath, message] { m_window->showStorageDamage(databasePath, message); },
            Qt::QueuedConnection);
    });
    if (app.storage().isDamaged()) // found before the handler was in place
        m_window->showStorageDamage(databasePath, QStringLiteral("database disk image is malformed"));
    connect(&app, &ColloquinApplication::activationRequested, m_window.get(),
        [this](const SingleInstance::Message &message) {
            m_window->activateFromLaunch(message.activationToken);
        });
}

ApplicationShell::~ApplicationShell()
{
    m_app.storage().setDamageHandler({});
}

void ApplicationShell::prepare()
{
    // The application font in both weights the sidebar uses, with the fallback its Japanese
    // text takes.
    QFont regular = QApplication::font();
    QFont bold = regular;
    bold.setBold(true);
    for (const QFont &font : {regular, bold})
        QFontMetrics(font).boundingRect(QStringLiteral("セッション Session"));
}

void ApplicationShell::show()
{
    m_window->show();
    FirstFrameProbe::watch(m_window.get());
    // Drawing the icon at the window system's sizes takes longer than much of the first frame;
    // the icon follows it.
    afterFirstFrame([] { QGuiApplication::setWindowIcon(Icons::appIcon()); });
}

void ApplicationShell::afterFirstFrame(std::function<void()> then)
{
    FirstFrameProbe::afterFirstFrame(m_window.get(), std::move(then));
}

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
#include "ui/panels/MemoryPanelView.h"
#include "ui/sessions/SessionCreationWizardView.h"
#include "ui/sessions/SessionListView.h"
#include "ui/sessions/SessionListViewModel.h"
#include "ui/sessions/SessionSettingsSheet.h"
#include "ui/shell/MainWindow.h"

#include <QApplication>
#include <QFontMetrics>
#include <QTimer>

namespace {

// A fresh wizard over the app's agents; a created session is selected, which opens its chat.
void openCreationWizard(
    const DatabaseManager &storage, AppViewModel &appViewModel, SessionListViewModel &list, QWidget *window)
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
{
    QGuiApplication::setWindowIcon(Icons::appIcon());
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
    if (!hooks.memoryPanel) {
        hooks.memoryPanel = [&app, &appViewModel](QWidget *parent) -> QWidget * {
            return new MemoryPanelView(appViewModel, app.storage(), parent);
        };
    }
    m_window = std::make_unique<MainWindow>(
        appViewModel, app.services().toasts(), app.services().tutorialTargets(), std::move(hooks));
    // So does what building the first frame left.
    connect(m_window.get(), &MainWindow::shown, m_releaseMemory, qOverload<>(&QTimer::start));
    if (const auto &fallback = app.storage().fallback())
        m_window->showStorageWarning(fallback->path, fallback->error);
    connect(&app, &ColloquinApplication::activationRequested, m_window.get(),
        [this](const SingleInstance::Message &message) {
            m_window->activateFromLaunch(message.activationToken);
        });
}

ApplicationShell::~ApplicationShell() = default;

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
}

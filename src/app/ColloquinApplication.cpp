#include "app/ColloquinApplication.h"

#include "app/AnalyticsManager.h"
#include "app/AppServices.h"
#include "app/AppViewModel.h"
#include "common/Detach.h"
#include "common/Logging.h"
#include "connectors/CLIDetector.h"
#include "connectors/ProcessManager.h"
#include "connectors/SandboxManager.h"
#include "engine/Orchestrator.h"
#include "memory/MemoryService.h"
#include "platform/AppPaths.h"
#include "platform/SignalBridge.h"
#include "storage/DatabaseManager.h"

#include <QtConcurrent>

#include <algorithm>
#include <cstdio>

COLLOQUIN_LOG(lcApp, "App")

ColloquinApplication::ColloquinApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Colloquin"));
    // No display name: the platform would append it to every window title, and the main
    // window's title is the session's own.
    setApplicationVersion(QStringLiteral(COLLOQUIN_VERSION));
    setOrganizationDomain(QStringLiteral("colloquin.org"));
    setDesktopFileName(QString::fromLatin1(AppPaths::kAppIdentifier));
    // A kill or a session log-out quits through the event loop like the menu does.
    m_signals = new SignalBridge(SignalBridge::quitSignals(), this);
    connect(m_signals, &SignalBridge::received, this, &QCoreApplication::quit);
    connect(this, &QCoreApplication::aboutToQuit, this, &ColloquinApplication::shutDown);
}

ColloquinApplication::~ColloquinApplication() = default;

std::optional<int> ColloquinApplication::claimSingleInstance()
{
    m_instance = new SingleInstance(SingleInstance::defaultFolder(), this);
    const SingleInstance::Message message = SingleInstance::currentLaunch(arguments());
    switch (m_instance->claim(message)) {
    case SingleInstance::Outcome::Primary:
        connect(m_instance, &SingleInstance::messageReceived, this,
            [this](const SingleInstance::Message &later) { openRequestedSession(later.arguments); });
        connect(
            m_instance, &SingleInstance::messageReceived, this, &ColloquinApplication::activationRequested);
        return std::nullopt;
    case SingleInstance::Outcome::HandedOver:
        qCInfo(lcApp) << "Colloquin is already running; handed the launch over";
        return 0;
    case SingleInstance::Outcome::NoAnswer:
        break;
    }
    std::fprintf(stderr, "%s\n",
        qPrintable(QStringLiteral("Colloquin is already running but does not answer (%1). Not starting a "
                                  "second copy on the same data.")
                       .arg(m_instance->error())));
    return 1;
}

void ColloquinApplication::openStorage(const std::function<void()> &meanwhile)
{
    // Opening the file and reading it wait on the disk as much as they compute; the window's
    // own preparations need no data and go on beside them.
    QFuture<AppViewModel::InitialData> reads
        = QtConcurrent::run([] { return AppViewModel::readInitialData(DatabaseManager::shared()); });
    if (meanwhile)
        meanwhile();
    AppViewModel::InitialData initial = reads.result();
    m_storage = &DatabaseManager::shared();
    m_services = new AppServices(*m_storage, this);
    m_appViewModel = new AppViewModel(*m_storage, std::move(initial), m_services->memoryDecayPass(), this);
    openRequestedSession(arguments().mid(1));
    if (m_languageHook)
        m_languageHook();
}

std::optional<QString> ColloquinApplication::requestedSession(const QStringList &arguments)
{
    static const QString option = QStringLiteral("--open-session");
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == option && i + 1 < arguments.size())
            return arguments.at(i + 1);
        if (argument.startsWith(option + QLatin1Char('=')))
            return argument.mid(option.size() + 1);
    }
    return std::nullopt;
}

void ColloquinApplication::openRequestedSession(const QStringList &arguments)
{
    const std::optional<QString> id = requestedSession(arguments);
    if (!id || !m_appViewModel)
        return;
    const QList<Session> &sessions = m_appViewModel->sessions();
    if (std::none_of(
            sessions.begin(), sessions.end(), [&](const Session &session) { return session.id == *id; })) {
        qCWarning(lcApp, "No session with the id %s; nothing is selected", qUtf8Printable(*id));
        return;
    }
    m_appViewModel->setSelectedSessionId(*id);
}

void ColloquinApplication::startLaunchTasks()
{
    m_appViewModel->startDecayPass();
    // Folders of one-off runs from the previous session are no longer in use.
    detach(m_services->sandbox().removeAllEphemeralDirectories(), lcApp(),
        QStringLiteral("Removing ephemeral workspaces"));
    AnalyticsManager &analytics = m_services->analytics();
    if (!analytics.isOptedOut() && analytics.isInitialized())
        analytics.track(AnalyticsManager::Event::AppLaunched);
}

void ColloquinApplication::shutDown()
{
    if (m_shutDown)
        return;
    m_shutDown = true;
    // The engine first, so that no turn starts between here and the processes' end.
    if (m_services)
        m_services->orchestrator()->shutDown();

    // No command-line tool, nor anything it started, may outlive the app; a detection still
    // waiting on a worker thread would hold up the quit. SIGTERM, then SIGKILL, within 3 s.
    CLIDetector::abortAll();
    if (m_services)
        m_services->processes().stopAll();

    // Memories being saved in the background get a short grace period; whatever is still
    // queued after it, or asked for later, is dropped before the database goes away.
    if (m_services) {
        using namespace std::chrono_literals;
        if (!m_services->memory().waitForIdle(2s))
            qCWarning(lcApp, "Memory work still running at quit; the rest is dropped");
        m_services->memory().shutDown();
    }
}

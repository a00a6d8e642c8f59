#include "app/ColloquinApplication.h"

#include "app/AppServices.h"
#include "app/MainWindow.h"
#include "common/Detach.h"
#include "common/Logging.h"
#include "connectors/CLIDetector.h"
#include "connectors/ProcessManager.h"
#include "connectors/SandboxManager.h"
#include "engine/Orchestrator.h"
#include "memory/MemoryService.h"
#include "platform/AppPaths.h"
#include "storage/DatabaseManager.h"

COLLOQUIN_LOG(lcApp, "App")

ColloquinApplication::ColloquinApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("Colloquin"));
    setApplicationDisplayName(QStringLiteral("Colloquin"));
    setOrganizationDomain(QStringLiteral("colloquin.org"));
    setDesktopFileName(QString::fromLatin1(AppPaths::kAppIdentifier));
    // No command-line tool, nor anything it started, may outlive the app; a detection still
    // waiting on a worker thread would hold up the quit.
    connect(this, &QCoreApplication::aboutToQuit, this, [this] {
        // The engine first, so that no turn starts between here and the processes' end.
        if (m_services)
            m_services->orchestrator()->shutDown();
        CLIDetector::abortAll();
        ProcessManager::shared().stopAll();
        // Memories being saved in the background get a short grace period; whatever is still
        // queued after it, or asked for later, is dropped before the database goes away.
        if (m_services) {
            using namespace std::chrono_literals;
            if (!m_services->memory().waitForIdle(2s))
                qCWarning(lcApp, "Memory work still running at quit; the rest is dropped");
            m_services->memory().shutDown();
        }
    });
}

ColloquinApplication::~ColloquinApplication() = default;

int ColloquinApplication::run()
{
    DatabaseManager &storage = DatabaseManager::shared();
    m_services = new AppServices(storage, this);
    m_window = std::make_unique<MainWindow>();
    if (const auto &fallback = storage.fallback())
        m_window->showStorageWarning(fallback->path, fallback->error);
    m_window->show();
    // Folders of one-off runs from the previous session are no longer in use.
    detach(SandboxManager::shared().removeAllEphemeralDirectories(), lcApp(),
        QStringLiteral("Removing ephemeral workspaces"));
    return exec();
}

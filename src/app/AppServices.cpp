#include "app/AppServices.h"

#include "app/AnalyticsManager.h"
#include "app/LoggingAnalyticsClient.h"
#include "app/SessionTaskTracker.h"
#include "app/SettingsNotifier.h"
#include "app/ToastManager.h"
#include "app/TutorialTargetRegistry.h"
#include "app/UpdateManager.h"
#include "clients/ChatGPTAccountConfig.h"
#include "clients/ChatGPTOAuthManager.h"
#include "clients/KeychainStore.h"
#include "common/Clock.h"
#include "connectors/SandboxManager.h"
#include "memory/MemoryService.h"
#include "platform/KeychainSecretStore.h"
#include "platform/gui/DesktopUrlOpener.h"
#include "storage/DatabaseManager.h"

#include <QNetworkAccessManager>

AppServices::AppServices(DatabaseManager &storage, QObject *parent)
    : QObject(parent)
    , m_network(new QNetworkAccessManager(this))
    , m_secrets(std::make_unique<KeychainSecretStore>())
    , m_keychain(std::make_unique<KeychainStore>(*m_secrets))
    , m_urlOpener(std::make_unique<DesktopUrlOpener>())
    , m_clock(std::make_unique<SystemClock>())
    , m_account(std::make_unique<ChatGPTOAuthManager>(
          ChatGPTAccountConfig::standard(), *m_network, *m_keychain, *m_urlOpener, *m_clock))
    , m_memory(std::make_unique<MemoryService>(storage, *m_clock))
    , m_analyticsClient(std::make_unique<LoggingAnalyticsClient>())
    , m_analytics(new AnalyticsManager(storage.settings(), *m_analyticsClient, this))
    , m_updates(new UpdateManager(this))
    , m_settingsNotifier(new SettingsNotifier(this))
    , m_toasts(new ToastManager(ToastManager::kDisplayTime, this))
    , m_tutorialTargets(new TutorialTargetRegistry(this))
    , m_sessionTasks(std::make_unique<SessionTaskTracker>())
{
    // The sandbox manager lives for the whole process; storage only borrows it.
    storage.setSessionWorkspaceRemover(std::shared_ptr<SessionWorkspaceRemover>(
        &SandboxManager::shared(), [](SessionWorkspaceRemover *) {}));
}

AppServices::~AppServices() = default;

std::function<void()> AppServices::memoryDecayPass() const
{
    return {};
}

APIMessageConnector::Dependencies AppServices::apiDependencies() const
{
    APIMessageConnector::Dependencies dependencies;
    dependencies.secrets = m_secrets.get();
    dependencies.network = m_network;
    dependencies.account = m_account.get();
    return dependencies;
}

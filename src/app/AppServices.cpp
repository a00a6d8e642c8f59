#include "app/AppServices.h"

#include "clients/ChatGPTAccountConfig.h"
#include "clients/ChatGPTOAuthManager.h"
#include "clients/KeychainStore.h"
#include "common/Clock.h"
#include "connectors/ConnectorMutex.h"
#include "connectors/ProcessManager.h"
#include "connectors/SandboxManager.h"
#include "connectors/WorkspaceManager.h"
#include "memory/MemoryService.h"
#include "platform/KeychainSecretStore.h"
#include "platform/UnavailableOnDeviceModel.h"
#include "platform/gui/DesktopUrlOpener.h"
#include "runner/APIMessageSender.h"
#include "runner/AgentRunner.h"
#include "runner/IntroductionService.h"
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
{
    // The sandbox manager lives for the whole process; storage only borrows it.
    storage.setSessionWorkspaceRemover(std::shared_ptr<SessionWorkspaceRemover>(
        &SandboxManager::shared(), [](SessionWorkspaceRemover *) {}));
    wireRunner(storage);
}

void AppServices::wireRunner(DatabaseManager &storage)
{
    m_onDeviceModel = std::make_unique<UnavailableOnDeviceModel>();
    m_sender = std::make_unique<APIMessageSender>(apiDependencies());
    m_workspace = std::make_unique<WorkspaceManager>(SandboxManager::shared().baseDir());
    AgentRunner::Dependencies runner;
    runner.storage = &storage;
    runner.memory = m_memory.get();
    runner.launcher = &ProcessManager::shared();
    runner.sender = m_sender.get();
    runner.mutex = &ConnectorMutex::shared();
    runner.sandbox = &SandboxManager::shared();
    runner.workspace = m_workspace.get();
    runner.onDeviceModel = m_onDeviceModel.get();
    runner.clock = m_clock.get();
    m_runner = new AgentRunner(runner, SystemPromptBuilder(), this);
    IntroductionService::Dependencies introductions;
    introductions.storage = &storage;
    introductions.onDeviceModel = m_onDeviceModel.get();
    introductions.sender = m_sender.get();
    introductions.launcher = &ProcessManager::shared();
    introductions.mutex = &ConnectorMutex::shared();
    introductions.sandbox = &SandboxManager::shared();
    m_introductions = std::make_unique<IntroductionService>(introductions);
}

AppServices::~AppServices() = default;

APIMessageConnector::Dependencies AppServices::apiDependencies() const
{
    APIMessageConnector::Dependencies dependencies;
    dependencies.secrets = m_secrets.get();
    dependencies.network = m_network;
    dependencies.account = m_account.get();
    return dependencies;
}

/*
 * Builds the application's long-lived services once and wires them together. The member
 * initializers create the network manager, secret storage, clock, account sign-in, memory and
 * analytics. wireRunner then builds the sender, workspace, agent runner and introductions, and
 * wireEngine builds the orchestrator over that runner. Afterwards, const accessors hand out
 * borrowed pointers, bundled for view models in ChatServices and ConnectorSetupServices.
 * memoryDecayPass returns a callable that queues decay onto the memory service.
 */
#include "app/AppServices.h"

#include "app/AnalyticsManager.h"
#include "app/LoggingAnalyticsClient.h"
#include "app/OrchestratorChatEngine.h"
#include "app/SessionTaskTracker.h"
#include "app/SettingsNotifier.h"
#include "app/ToastManager.h"
#include "app/TutorialTargetRegistry.h"
#include "app/UpdateManager.h"
#include "clients/ChatGPTAccountConfig.h"
#include "clients/ChatGPTOAuthManager.h"
#include "clients/FoundationModelConnector.h"
#include "clients/KeychainStore.h"
#include "common/Clock.h"
#include "common/Detach.h"
#include "common/Logging.h"
#include "common/RandomSource.h"
#include "common/Sleeper.h"
#include "connectors/ConnectorMutex.h"
#include "connectors/ProcessManager.h"
#include "connectors/SandboxManager.h"
#include "connectors/WorkspaceManager.h"
#include "engine/Orchestrator.h"
#include "memory/MemoryService.h"
#include "platform/KeychainSecretStore.h"
#include "platform/UnavailableOnDeviceModel.h"
#include "platform/gui/DesktopUrlOpener.h"
#include "runner/APIMessageSender.h"
#include "runner/AgentRunner.h"
#include "runner/IntroductionService.h"
#include "runner/SystemPromptBuilder.h"
#include "storage/AttachmentManager.h"
#include "storage/DatabaseManager.h"

#include <QNetworkAccessManager>
#include <QPointer>

COLLOQUIN_LOG(lcServices, "AppServices")

AppServices::AppServices(DatabaseManager &storage, QObject *parent)
    : QObject(parent)
    , m_processes(&ProcessManager::shared())
    , m_sandbox(&SandboxManager::shared())
    , m_connectorMutex(&ConnectorMutex::shared())
    , m_attachments(&AttachmentManager::shared())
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
        m_sandbox, [](SessionWorkspaceRemover *) {}));
    // The order is required: the runner takes storage, memory and the clock, which the
    // initializers have built. wireEngine then needs m_runner and m_onDeviceModel from wireRunner.
    // The initializers themselves run in the header's declaration order, so m_keychain, m_account
    // and m_analytics only dereference members declared above them.
    wireRunner(storage);
    wireEngine(storage);
}

const Clock &AppServices::clock() const
{
    return *m_clock;
}

void AppServices::wireRunner(DatabaseManager &storage)
{
    // Built before the runner because the runner and introductions both take it, and wireEngine
    // later wraps it in m_onDevice.
    m_onDeviceModel = std::make_unique<UnavailableOnDeviceModel>();
    // apiDependencies borrows m_secrets, m_network and m_account, which are already built by now.
    m_sender = std::make_unique<APIMessageSender>(apiDependencies());
    m_workspace = std::make_unique<WorkspaceManager>(m_sandbox->baseDir());
    AgentRunner::Dependencies runner;
    runner.storage = &storage;
    runner.memory = m_memory.get();
    runner.launcher = m_processes;
    runner.sender = m_sender.get();
    runner.mutex = m_connectorMutex;
    runner.sandbox = m_sandbox;
    runner.workspace = m_workspace.get();
    runner.onDeviceModel = m_onDeviceModel.get();
    runner.clock = m_clock.get();
    runner.work = &m_processes->work();
    m_runner = new AgentRunner(runner, SystemPromptBuilder(), this);
    IntroductionService::Dependencies introductions;
    introductions.storage = &storage;
    introductions.onDeviceModel = m_onDeviceModel.get();
    introductions.sender = m_sender.get();
    introductions.launcher = m_processes;
    introductions.mutex = m_connectorMutex;
    introductions.sandbox = m_sandbox;
    introductions.work = &m_processes->work();
    m_introductions = std::make_unique<IntroductionService>(introductions);
}

void AppServices::wireEngine(DatabaseManager &storage)
{
    m_onDevice = std::make_shared<FoundationModelConnector>(*m_onDeviceModel);
    // The runner is owned here and outlives the engine, which borrows it.
    const std::shared_ptr<AgentTurnRunner> runner(m_runner, [](AgentTurnRunner *) {});
    // Kept so that chatServices and connectorSetupServices, which are const and take no storage
    // argument, can hand the same storage on.
    m_storage = &storage;
    // The orchestrator gets its own SystemClock instance rather than m_clock, and its own random
    // source and sleeper.
    m_orchestrator = Orchestrator::create(storage, runner, m_onDevice, std::make_shared<SystemRandomSource>(),
        std::make_shared<TimerSleeper>(), std::make_shared<SystemClock>());
    m_chatEngine = std::make_unique<OrchestratorChatEngine>(m_orchestrator, *m_processes);
}

ChatServices AppServices::chatServices() const
{
    ChatServices services;
    services.storage = m_storage;
    services.engine = m_chatEngine.get();
    services.runner = m_runner;
    services.attachments = m_attachments;
    services.analytics = m_analytics;
    services.sessionTasks = m_sessionTasks.get();
    services.workspaceRoot = m_sandbox->baseDir();
    // The builder is captured by value in both lambdas, so the callables keep working after this
    // method returns and do not refer back to this object.
    const SystemPromptBuilder prompts;
    services.responseLanguageInstruction
        = [prompts](const QString &language) { return prompts.responseLanguageInstruction(language); };
    services.systemLanguageCode = [prompts] { return prompts.systemLanguageCode(); };
    return services;
}

ConnectorSetupServices AppServices::connectorSetupServices() const
{
    ConnectorSetupServices services;
    services.storage = m_storage;
    // Each call builds a fresh Dependencies value over the same shared secrets, network manager
    // and account.
    services.api = apiDependencies();
    services.account = m_account.get();
    services.sandbox = m_sandbox;
    services.analytics = m_analytics;
    services.detection = CLIDetector::Context::system();
    return services;
}

// The header only forward-declares the types held by the unique_ptr members, so the destructor
// must be defined here, where their headers are included.
AppServices::~AppServices() = default;

std::function<void()> AppServices::memoryDecayPass() const
{
    // Called on the app view model's worker. The pass itself is queued on the memory service's
    // own worker, behind any save, so that two memory jobs never interleave.
    QPointer<MemoryService> memory = m_memory.get();
    return [memory] {
        // The QPointer is checked inside the queued call, not when the outer callable runs,
        // because the memory service can be destroyed between queueing and delivery; if it is
        // gone, the decay is skipped.
        QMetaObject::invokeMethod(
            memory,
            [memory] {
                if (memory)
                    detach(memory->runDecay(), lcServices(), QStringLiteral("Memory decay"));
            },
            Qt::QueuedConnection);
    };
}

APIMessageConnector::Dependencies AppServices::apiDependencies() const
{
    APIMessageConnector::Dependencies dependencies;
    // All three are borrowed: the secrets store and the account are members of this object, and
    // the network manager is its QObject child.
    dependencies.secrets = m_secrets.get();
    dependencies.network = m_network;
    dependencies.account = m_account.get();
    return dependencies;
}

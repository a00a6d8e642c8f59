#pragma once

#include "app/ChatServices.h"
#include "app/ConnectorSetupServices.h"
#include "clients/APIMessageConnector.h"

#include <QObject>

#include <functional>
#include <memory>

class AgentRunner;
class Clock;
class AttachmentManager;
class ConnectorMutex;
class ProcessManager;
class SandboxManager;
class FoundationModelConnector;
class Orchestrator;
class OrchestratorChatEngine;
class APIMessageSender;
class AnalyticsManager;
class ChatGPTOAuthManager;
class IntroductionService;
class OnDeviceModel;
class WorkspaceManager;
class DatabaseManager;
class DesktopUrlOpener;
class KeychainSecretStore;
class KeychainStore;
class MemoryService;
class LoggingAnalyticsClient;
class QNetworkAccessManager;
class SessionTaskTracker;
class SettingsNotifier;
class SystemClock;
class ToastManager;
class TutorialTargetRegistry;
class UpdateManager;

// The application's long-lived services, created once at start-up and wired here, in one
// place: the network access manager every API client shares, the Secret Service store, the
// ChatGPT account sign-in, agent memory's background worker, and the session-workspace removal
// handed to storage.
class AppServices : public QObject
{
    Q_OBJECT

public:
    explicit AppServices(DatabaseManager &storage, QObject *parent = nullptr);
    ~AppServices() override;

    QNetworkAccessManager &network() const { return *m_network; }
    KeychainStore &keychain() const { return *m_keychain; }
    ChatGPTOAuthManager &account() const { return *m_account; }
    // Agent memory: retrieval, related members, background saving and decay.
    MemoryService &memory() const { return *m_memory; }
    AnalyticsManager &analytics() const { return *m_analytics; }
    UpdateManager &updates() const { return *m_updates; }
    SettingsNotifier &settingsNotifier() const { return *m_settingsNotifier; }
    ToastManager &toasts() const { return *m_toasts; }
    // The wall clock the services date things with.
    const Clock &clock() const;
    TutorialTargetRegistry &tutorialTargets() const { return *m_tutorialTargets; }
    // Which sessions have a greeting or retry running, shared by every chat view model.
    SessionTaskTracker &sessionTasks() const { return *m_sessionTasks; }

    // The process-wide services of command-line runs and stored files, wired here once so that
    // screens and view models take them through their constructors.
    ProcessManager &processes() const { return *m_processes; }
    SandboxManager &sandbox() const { return *m_sandbox; }
    ConnectorMutex &connectorMutex() const { return *m_connectorMutex; }
    AttachmentManager &attachments() const { return *m_attachments; }

    // The memory decay pass the app view model starts once after its initial reads.
    std::function<void()> memoryDecayPass() const;

    // What an API connector needs to reach its vendor with the stored credentials.
    APIMessageConnector::Dependencies apiDependencies() const;

    // Agent turns and self-introductions, over the shared connector mutex, process manager and
    // sandbox.
    AgentRunner &runner() const { return *m_runner; }
    // The system's on-device language model (on this platform: always unavailable).
    OnDeviceModel &onDeviceModel() const { return *m_onDeviceModel; }
    IntroductionService &introductions() const { return *m_introductions; }
    WorkspaceManager &workspace() const { return *m_workspace; }
    // The conversation engine: routing, strategies, reactions and unprompted turns. Shared,
    // because its background tasks keep the engine objects alive across suspensions.
    const std::shared_ptr<Orchestrator> &orchestrator() const { return m_orchestrator; }
    // What every chat view model is built with: storage, the engine, the runner, attachments,
    // analytics, the app-wide greeting/retry tracker and the response-language texts.
    ChatServices chatServices() const;
    // What every connector set-up view model is built with: storage, the stored credentials,
    // the account sign-in, the sandbox's sign-in scripts, analytics and the real machine's
    // detection context and local server ports.
    ConnectorSetupServices connectorSetupServices() const;

private:
    void wireRunner(DatabaseManager &storage);
    void wireEngine(DatabaseManager &storage);

    ProcessManager *m_processes = nullptr; // process-wide; outlive this object
    SandboxManager *m_sandbox = nullptr;
    ConnectorMutex *m_connectorMutex = nullptr;
    AttachmentManager *m_attachments = nullptr;
    QNetworkAccessManager *m_network = nullptr; // owned by this object
    std::unique_ptr<KeychainSecretStore> m_secrets;
    std::unique_ptr<KeychainStore> m_keychain;
    std::unique_ptr<DesktopUrlOpener> m_urlOpener;
    std::unique_ptr<SystemClock> m_clock;
    std::unique_ptr<ChatGPTOAuthManager> m_account;
    std::unique_ptr<MemoryService> m_memory; // after m_clock: it reads the clock until destroyed
    std::unique_ptr<OnDeviceModel> m_onDeviceModel;
    std::unique_ptr<APIMessageSender> m_sender;
    std::unique_ptr<WorkspaceManager> m_workspace;
    std::unique_ptr<IntroductionService> m_introductions;
    AgentRunner *m_runner = nullptr; // owned by this object; after everything it uses
    std::shared_ptr<FoundationModelConnector> m_onDevice; // over m_onDeviceModel
    std::shared_ptr<Orchestrator> m_orchestrator;
    std::unique_ptr<OrchestratorChatEngine> m_chatEngine;
    DatabaseManager *m_storage = nullptr;
    std::unique_ptr<LoggingAnalyticsClient> m_analyticsClient;
    // QObjects below are children of this object.
    AnalyticsManager *m_analytics = nullptr;
    UpdateManager *m_updates = nullptr;
    SettingsNotifier *m_settingsNotifier = nullptr;
    ToastManager *m_toasts = nullptr;
    TutorialTargetRegistry *m_tutorialTargets = nullptr;
    std::unique_ptr<SessionTaskTracker> m_sessionTasks;
};

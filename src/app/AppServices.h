#pragma once

#include "clients/APIMessageConnector.h"

#include <QObject>

#include <functional>
#include <memory>

class AnalyticsManager;
class ChatGPTOAuthManager;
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
    TutorialTargetRegistry &tutorialTargets() const { return *m_tutorialTargets; }
    // Which sessions have a greeting or retry running, shared by every chat view model.
    SessionTaskTracker &sessionTasks() const { return *m_sessionTasks; }

    // The memory decay pass the app view model runs once at start-up on a worker; empty until
    // agent memory is wired in.
    std::function<void()> memoryDecayPass() const;

    // What an API connector needs to reach its vendor with the stored credentials.
    APIMessageConnector::Dependencies apiDependencies() const;

private:
    QNetworkAccessManager *m_network = nullptr; // owned by this object
    std::unique_ptr<KeychainSecretStore> m_secrets;
    std::unique_ptr<KeychainStore> m_keychain;
    std::unique_ptr<DesktopUrlOpener> m_urlOpener;
    std::unique_ptr<SystemClock> m_clock;
    std::unique_ptr<ChatGPTOAuthManager> m_account;
    std::unique_ptr<MemoryService> m_memory; // after m_clock: it reads the clock until destroyed
    std::unique_ptr<LoggingAnalyticsClient> m_analyticsClient;
    // QObjects below are children of this object.
    AnalyticsManager *m_analytics = nullptr;
    UpdateManager *m_updates = nullptr;
    SettingsNotifier *m_settingsNotifier = nullptr;
    ToastManager *m_toasts = nullptr;
    TutorialTargetRegistry *m_tutorialTargets = nullptr;
    std::unique_ptr<SessionTaskTracker> m_sessionTasks;
};

#pragma once

#include "clients/APIMessageConnector.h"

#include <QObject>

#include <memory>

class AgentRunner;
class APIMessageSender;
class ChatGPTOAuthManager;
class IntroductionService;
class OnDeviceModel;
class WorkspaceManager;
class DatabaseManager;
class DesktopUrlOpener;
class KeychainSecretStore;
class KeychainStore;
class MemoryService;
class QNetworkAccessManager;
class SystemClock;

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

    // What an API connector needs to reach its vendor with the stored credentials.
    APIMessageConnector::Dependencies apiDependencies() const;

    // Agent turns and self-introductions, over the shared connector mutex, process manager and
    // sandbox.
    AgentRunner &runner() const { return *m_runner; }
    IntroductionService &introductions() const { return *m_introductions; }
    WorkspaceManager &workspace() const { return *m_workspace; }

private:
    void wireRunner(DatabaseManager &storage);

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
};

#pragma once

#include "clients/APIMessageConnector.h"

#include <QObject>

#include <memory>

class ChatGPTOAuthManager;
class DatabaseManager;
class DesktopUrlOpener;
class KeychainSecretStore;
class KeychainStore;
class QNetworkAccessManager;
class SystemClock;

// The application's long-lived services, created once at start-up and wired here, in one
// place: the network access manager every API client shares, the Secret Service store, the
// ChatGPT account sign-in, and the session-workspace removal handed to storage.
class AppServices : public QObject
{
    Q_OBJECT

public:
    explicit AppServices(DatabaseManager &storage, QObject *parent = nullptr);
    ~AppServices() override;

    QNetworkAccessManager &network() const { return *m_network; }
    KeychainStore &keychain() const { return *m_keychain; }
    ChatGPTOAuthManager &account() const { return *m_account; }

    // What an API connector needs to reach its vendor with the stored credentials.
    APIMessageConnector::Dependencies apiDependencies() const;

private:
    QNetworkAccessManager *m_network = nullptr; // owned by this object
    std::unique_ptr<KeychainSecretStore> m_secrets;
    std::unique_ptr<KeychainStore> m_keychain;
    std::unique_ptr<DesktopUrlOpener> m_urlOpener;
    std::unique_ptr<SystemClock> m_clock;
    std::unique_ptr<ChatGPTOAuthManager> m_account;
};

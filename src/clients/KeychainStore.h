#pragma once

#include "clients/OAuthTokenData.h"
#include "platform/SecretStore.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

// API keys and account token sets, one item each per key reference. Every item is written
// with the reference as its account, under the service "org.colloquin.Colloquin.apikey.<ref>"
// or "org.colloquin.Colloquin.oauth.<ref>", so one lookup by (service, reference) finds it.
// Nothing is cached: every call goes to the secret store. Reading never fails (a missing,
// unreadable or undecodable item is absent); saving throws KeychainError.
class KeychainStore
{
public:
    explicit KeychainStore(SecretStore &store)
        : m_store(store)
    {
    }

    static QString apiKeyService(const QString &ref);
    static QString oauthService(const QString &ref);

    QCoro::Task<std::optional<QString>> loadAPIKey(QString ref);
    QCoro::Task<> saveAPIKey(QString key, QString ref);
    QCoro::Task<> deleteAPIKey(QString ref);

    QCoro::Task<std::optional<OAuthTokenData>> loadOAuthToken(QString ref);
    QCoro::Task<> saveOAuthToken(OAuthTokenData token, QString ref);
    QCoro::Task<> deleteOAuthToken(QString ref);

private:
    QCoro::Task<> save(QString service, QString ref, QByteArray data);

    SecretStore &m_store;
};

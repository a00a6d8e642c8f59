/*
 * Maps API keys and token sets to secret-store items, each keyed by a service name derived from
 * the reference, with the reference itself as the account. Loads decode the stored bytes: API keys
 * as strict UTF-8 and tokens through OAuthTokenData. Deletes go straight to the store. Both saves
 * pass through one private helper that converts store failures into KeychainError.
 */
#include "clients/KeychainStore.h"

#include "clients/KeychainError.h"
#include "common/Text.h"
#include "platform/AppPaths.h"
#include "platform/SecretStoreError.h"

QString KeychainStore::apiKeyService(const QString &ref)
{
    return QLatin1String(AppPaths::kAppIdentifier) + QLatin1String(".apikey.") + ref;
}

QString KeychainStore::oauthService(const QString &ref)
{
    return QLatin1String(AppPaths::kAppIdentifier) + QLatin1String(".oauth.") + ref;
}

QCoro::Task<std::optional<QString>> KeychainStore::loadAPIKey(QString ref)
{
    const std::optional<QByteArray> data = co_await m_store.read(apiKeyService(ref), ref);
    if (!data)
        co_return std::nullopt;
    // Bytes that are not valid UTF-8 give no key rather than a garbled one.
    co_return Text::strictUtf8(*data);
}

QCoro::Task<> KeychainStore::saveAPIKey(QString key, QString ref)
{
    co_await save(apiKeyService(ref), ref, key.toUtf8());
}

QCoro::Task<> KeychainStore::deleteAPIKey(QString ref)
{
    co_await m_store.remove(apiKeyService(ref), ref);
}

QCoro::Task<std::optional<OAuthTokenData>> KeychainStore::loadOAuthToken(QString ref)
{
    const std::optional<QByteArray> data = co_await m_store.read(oauthService(ref), ref);
    if (!data)
        co_return std::nullopt;
    co_return OAuthTokenData::fromJson(*data);
}

QCoro::Task<> KeychainStore::saveOAuthToken(OAuthTokenData token, QString ref)
{
    co_await save(oauthService(ref), ref, token.toJson());
}

QCoro::Task<> KeychainStore::deleteOAuthToken(QString ref)
{
    co_await m_store.remove(oauthService(ref), ref);
}

QCoro::Task<> KeychainStore::save(QString service, QString ref, QByteArray data)
{
    try {
        co_await m_store.write(service, ref, data);
    } catch (const SecretStoreError &error) {
        if (error.unavailable())
            throw KeychainError::secretServiceUnavailable(error.code());
        throw KeychainError::saveFailed(error.code());
    }
}

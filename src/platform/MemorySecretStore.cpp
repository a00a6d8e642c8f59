/*
 * Keeps secrets in a hash keyed by (service, account). The unavailable flag makes reads find
 * nothing, removals do nothing and writes throw. Stored items are kept while the flag is set and
 * can be read again once it is cleared.
 */
#include "platform/MemorySecretStore.h"

#include "platform/SecretStoreError.h"

QCoro::Task<std::optional<QByteArray>> MemorySecretStore::read(QString service, QString account)
{
    if (m_unavailable)
        co_return std::nullopt;
    const auto it = m_items.constFind(qMakePair(service, account));
    if (it == m_items.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<> MemorySecretStore::write(QString service, QString account, QByteArray data)
{
    // The error is flagged as unavailable, the same case as a missing secret service, and nothing
    // is stored.
    if (m_unavailable)
        throw SecretStoreError(5, QStringLiteral("No keychain service available"), true);
    m_items.insert(qMakePair(service, account), data);
    co_return;
}

QCoro::Task<> MemorySecretStore::remove(QString service, QString account)
{
    if (!m_unavailable)
        m_items.remove(qMakePair(service, account));
    co_return;
}

QCoro::Task<bool> MemorySecretStore::isAvailable()
{
    co_return !m_unavailable;
}

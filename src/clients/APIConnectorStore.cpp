/*
 * Saves and removes API connectors across two stores: the database rows, and the secret store
 * items for the API key and sign-in token under the reference "api-" plus the connector's command.
 * save gathers the secrets to keep and writes them under the new reference, recording each item's
 * earlier value. It then writes the rows in one transaction. Any failure puts the recorded items
 * back in reverse order and rethrows. Only after that are the items under an old or sign-in
 * reference deleted.
 */
#include "clients/APIConnectorStore.h"

#include "clients/KeychainError.h"
#include "clients/KeychainStore.h"
#include "common/Logging.h"
#include "platform/SecretStore.h"
#include "platform/SecretStoreError.h"
#include "storage/DatabaseManager.h"

#include <exception>

COLLOQUIN_LOG(lcAPIConnectorStore, "APIConnectorStore")

namespace {

// The status QtKeychain gives when no backend can be reached.
constexpr qint32 kNoSecretService = 5;

} // namespace

APIConnectorStore::APIConnectorStore(DatabaseManager &storage, SecretStore &secrets)
    : m_storage(storage)
    , m_secrets(secrets)
{
}

QString APIConnectorStore::keyReference(const QString &command)
{
    return QStringLiteral("api-") + command;
}

QCoro::Task<std::optional<QString>> APIConnectorStore::save(Save save)
{
    // Command "chat" gives "api-chat"; after a rename from "old", the old items lie under
    // "api-old".
    const QString newRef = keyReference(save.connector.command);
    const std::optional<QString> oldRef
        = save.renamedFrom ? std::optional(keyReference(*save.renamedFrom)) : std::nullopt;
    // A rename fails before anything is read or written when the secret store can't be reached,
    // since the old items could not be carried over.
    if (oldRef && !(co_await m_secrets.isAvailable()))
        throw KeychainError::secretServiceUnavailable(kNoSecretService);

    KeychainStore keychain(m_secrets);
    std::optional<QString> key = save.apiKey;
    std::optional<OAuthTokenData> token;
    bool tokenFromSignIn = false;
    // A sign-in token stored under another reference is taken over; one already under the new
    // reference stays where it is.
    if (save.signInTokenRef && *save.signInTokenRef != newRef) {
        token = co_await keychain.loadOAuthToken(*save.signInTokenRef);
        tokenFromSignIn = token.has_value();
    }
    // A key given in the save, or a token taken from sign-in, wins over what the old reference
    // holds.
    if (oldRef) {
        if (!key)
            key = co_await keychain.loadAPIKey(*oldRef);
        if (!token)
            token = co_await keychain.loadOAuthToken(*oldRef);
    }

    // Each successful item write is recorded here with its earlier value, so restore can undo
    // exactly those writes.
    QList<WrittenItem> written;
    std::exception_ptr failure;
    try {
        if (key)
            co_await writeItem(KeychainStore::apiKeyService(newRef), newRef, key->toUtf8(), &written);
        if (token)
            co_await writeItem(KeychainStore::oauthService(newRef), newRef, token->toJson(), &written);
        // Rows go last, so a failed secret write leaves the database unchanged.
        writeRows(save);
    } catch (...) {
        failure = std::current_exception();
    }
    // The restore happens outside the handler because co_await is not allowed inside a catch
    // block.
    if (failure) {
        co_await restore(written);
        std::rethrow_exception(failure);
    }

    // Committed: what stays under the old references is left over.
    if (oldRef) {
        co_await keychain.deleteAPIKey(*oldRef);
        co_await keychain.deleteOAuthToken(*oldRef);
    }
    // Returns nullopt unless a sign-in token was taken over.
    if (!tokenFromSignIn)
        co_return std::nullopt;
    // The sign-in item is deleted only now that the token lives under newRef, which is returned to
    // the caller.
    co_await keychain.deleteOAuthToken(*save.signInTokenRef);
    co_return newRef;
}

void APIConnectorStore::writeRows(const Save &save)
{
    // Agents move to the new command before the old connector row is removed, all in one
    // transaction with the upsert.
    m_storage.db().transaction([this, &save] {
        if (save.renamedFrom) {
            m_storage.agents().moveToConnector(*save.renamedFrom, save.connector.command);
            m_storage.connectors().remove(*save.renamedFrom);
        }
        m_storage.connectors().upsert(save.connector);
    });
}

QCoro::Task<> APIConnectorStore::writeItem(
    QString service, QString ref, QByteArray data, QList<WrittenItem> *written)
{
    // The earlier value is read before the write so restore can return to it; it is nullopt when
    // no item existed.
    std::optional<QByteArray> before = co_await m_secrets.read(service, ref);
    try {
        co_await m_secrets.write(service, ref, std::move(data));
    } catch (const SecretStoreError &error) {
        // An item the write refused keeps its earlier value: nothing to return to.
        if (error.unavailable())
            throw KeychainError::secretServiceUnavailable(error.code());
        throw KeychainError::saveFailed(error.code());
    }
    // Recorded only after the write succeeded.
    written->append({service, ref, std::move(before)});
}

QCoro::Task<> APIConnectorStore::restore(QList<WrittenItem> written)
{
    // Goes newest first. An item that had no earlier value is removed, and a failed put-back is
    // only logged so the remaining items still go back.
    for (auto it = written.crbegin(); it != written.crend(); ++it) {
        if (!it->before) {
            co_await m_secrets.remove(it->service, it->account);
            continue;
        }
        try {
            co_await m_secrets.write(it->service, it->account, *it->before);
        } catch (const SecretStoreError &error) {
            qCCritical(lcAPIConnectorStore, "Could not put back the secret item %s: %s",
                qUtf8Printable(it->service), qUtf8Printable(error.description()));
        }
    }
}

// The row goes first, then both secret items of its reference.
QCoro::Task<> APIConnectorStore::remove(QString command)
{
    m_storage.connectors().remove(command);
    KeychainStore keychain(m_secrets);
    const QString ref = keyReference(command);
    co_await keychain.deleteAPIKey(ref);
    co_await keychain.deleteOAuthToken(ref);
}

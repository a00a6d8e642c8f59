#pragma once

#include "model/Connector.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class DatabaseManager;
class SecretStore;

// Writes and removes API connectors together with their Secret Service items and the agents
// that name them, so that a failed save leaves the table, the agents and every item as they
// were. Items of a connector live under its key reference, "api-" + command (API key and
// account token alike). GUI thread; the database statements run synchronously.
class APIConnectorStore
{
public:
    struct Save
    {
        // The row to write; `apiKeyRef` is keyReference(connector.command).
        Connector connector;
        // The edited connector's command when the save renames it: its agents are re-pointed,
        // its row deleted and its items moved under the new reference.
        std::optional<QString> renamedFrom;
        // A key to store under the new reference; wins over a key moved by the rename.
        std::optional<QString> apiKey;
        // Where a ChatGPT sign-in left its token set; it moves under the new reference and
        // wins over a token moved by the rename.
        std::optional<QString> signInTokenRef;
    };

    APIConnectorStore(DatabaseManager &storage, SecretStore &secrets);

    static QString keyReference(const QString &command);

    // In three stages: every item write under the new reference; one transaction for the
    // agents, the old row and the upsert; only after its commit the removal of the items left
    // behind (the old reference's, the sign-in's). A failure in the first two stages rolls the
    // transaction back and returns each item written to what it held (removed when it held
    // nothing), then rethrows: KeychainError for a write, DatabaseError for a statement. A
    // rename also fails up front, changing nothing, when no Secret Service answers, as the old
    // items could be neither read nor moved.
    // Returns the reference that holds the sign-in token afterwards when it was moved.
    QCoro::Task<std::optional<QString>> save(Save save);

    // Deletes the row, then (only when that succeeded) both items of the connector's
    // reference. Throws DatabaseError, leaving the items.
    QCoro::Task<> remove(QString command);

private:
    struct WrittenItem
    {
        QString service;
        QString account;
        std::optional<QByteArray> before;
    };

    QCoro::Task<> writeItem(QString service, QString ref, QByteArray data, QList<WrittenItem> *written);
    QCoro::Task<> restore(QList<WrittenItem> written);
    void writeRows(const Save &save);

    DatabaseManager &m_storage;
    SecretStore &m_secrets;
};

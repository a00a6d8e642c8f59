/*
 * Tests APIConnectorStore's save and remove against a fresh database fixture and an in-memory
 * secret store, both rebuilt by init before each test. Items are read back through a KeychainStore
 * over that same MemorySecretStore, so the tests see exactly what the store wrote under each
 * reference. Failures are forced in two ways: a database trigger aborts an insert, update or
 * delete on connectors, or the secret store is marked unavailable. The tests then check that the
 * connectors table, the agents' connectors and the items are as they were before the call. One
 * test runs add, rename and delete against the desktop's Secret Service and skips when none is
 * reachable.
 */
#include "clients/APIConnectorStore.h"
#include "clients/KeychainError.h"
#include "clients/KeychainStore.h"
#include "platform/KeychainSecretStore.h"
#include "platform/MemorySecretStore.h"
#include "storage/DatabaseError.h"
#include "support/RunTask.h"
#include "support/StorageFixture.h"

#include <QDateTime>
#include <QTest>

namespace {

// Builds an API connector row whose key reference comes from APIConnectorStore::keyReference. The
// assertions below rely on that reference being "api-" plus the command, so "my-server" gives
// "api-my-server".
Connector apiConnector(
    const QString &command, const QString &url = QStringLiteral("http://127.0.0.1:9000/v1"))
{
    Connector c;
    c.command = command;
    c.detectedAt = QStringLiteral("2026-03-01T10:00:00Z");
    c.connectorType = ConnectorType::api;
    c.apiConnectorType = APIConnectorType::openaiCompatible;
    c.apiBaseURL = url;
    c.apiKeyRef = APIConnectorStore::keyReference(command);
    return c;
}

// The refresh token is fixed; the tests only compare access tokens to tell items apart.
OAuthTokenData token(const QString &access)
{
    OAuthTokenData data;
    data.accessToken = access;
    data.refreshToken = QStringLiteral("refresh");
    return data;
}

// Sorted so comparisons don't depend on the order in which fetchAll returns rows.
QStringList connectorsOf(DatabaseManager &db)
{
    QStringList commands;
    for (const Connector &c : db.connectors().fetchAll())
        commands.append(c.command);
    commands.sort();
    return commands;
}

// Gives "name=connector" strings left in fetchAll's order. The expected lists follow the agents'
// id order A1, A2, A3.
QStringList agentConnectors(DatabaseManager &db)
{
    QStringList out;
    for (const Agent &agent : db.agents().fetchAll())
        out.append(agent.name + QLatin1Char('=') + agent.connector);
    return out;
}

} // namespace

// The Secret Service and database work of saving, renaming and deleting an API connector:
// a rename moves agents, row and items together, and any failure leaves all three as they were.
class TestAPIConnectorStore : public QObject
{
    Q_OBJECT

private:
    // All three are recreated by init for every test. m_keychain holds a reference to *m_secrets,
    // so it must be built after it; declaration order destroys it first.
    std::unique_ptr<StorageFixture> m_storage;
    std::unique_ptr<MemorySecretStore> m_secrets;
    std::unique_ptr<KeychainStore> m_keychain;

    DatabaseManager &db() { return m_storage->manager(); }
    // A new store over the same database and secrets on each call, so no store state carries
    // between calls in a test.
    APIConnectorStore store() { return APIConnectorStore(db(), *m_secrets); }
    // A missing item reads as nullopt, which is how the tests check that nothing is left under a
    // reference.
    std::optional<QString> key(const QString &ref) { return runTask(m_keychain->loadAPIKey(ref)); }
    std::optional<OAuthTokenData> tokenAt(const QString &ref)
    {
        return runTask(m_keychain->loadOAuthToken(ref));
    }

    // "old-server" stored with a key and a token, used by two agents; a third agent elsewhere.
    void storeRenameSource()
    {
        db().connectors().upsert(apiConnector(QStringLiteral("old-server")));
        runTask(m_keychain->saveAPIKey(QStringLiteral("old-key"), QStringLiteral("api-old-server")));
        runTask(
            m_keychain->saveOAuthToken(token(QStringLiteral("old-token")), QStringLiteral("api-old-server")));
        // The date takes the id's last digit, so "A2" gives "2026-01-02T00:00:00Z". The non-ASCII
        // name shows that the rename rewrites agents without touching their names.
        for (const auto &[id, name, connector] : {std::tuple {"A1", "アリス", "old-server"},
                 std::tuple {"A2", "Bob", "claude"}, std::tuple {"A3", "Carol", "old-server"}}) {
            Agent agent = m_storage->addAgent(QString::fromLatin1(id), QString::fromUtf8(name),
                QStringLiteral("2026-01-0%1T00:00:00Z").arg(QString::fromLatin1(id).right(1)));
            agent.connector = QString::fromLatin1(connector);
            db().agents().update(agent);
        }
    }

    // No apiKey is set, so the key moved from the old reference is what should end up under the
    // new one.
    APIConnectorStore::Save renameToNewServer()
    {
        APIConnectorStore::Save save;
        save.connector = apiConnector(QStringLiteral("new-server"));
        save.renamedFrom = QStringLiteral("old-server");
        return save;
    }

    // The old row only, both old-server agents still on it, the old key and token readable, and
    // nothing under "api-new-server".
    void expectRenameUndone()
    {
        QCOMPARE(connectorsOf(db()), QStringList {QStringLiteral("old-server")});
        QCOMPARE(agentConnectors(db()),
            (QStringList {QStringLiteral("アリス=old-server"), QStringLiteral("Bob=claude"),
                QStringLiteral("Carol=old-server")}));
        QCOMPARE(key(QStringLiteral("api-old-server")), std::optional(QStringLiteral("old-key")));
        QCOMPARE(tokenAt(QStringLiteral("api-old-server"))->accessToken, QStringLiteral("old-token"));
        QCOMPARE(key(QStringLiteral("api-new-server")), std::nullopt);
        QCOMPARE(tokenAt(QStringLiteral("api-new-server")), std::nullopt);
    }

private Q_SLOTS:
    void init()
    {
        m_storage = std::make_unique<StorageFixture>();
        m_secrets = std::make_unique<MemorySecretStore>();
        m_keychain = std::make_unique<KeychainStore>(*m_secrets);
    }

    void savesRowAndKey()
    {
        APIConnectorStore::Save save;
        save.connector = apiConnector(QStringLiteral("my-server"));
        save.apiKey = QStringLiteral("sk-typed");
        // A plain save with a typed key yields no reference. Compare
        // signInTokenMovesUnderTheKeyReference, where moving a token yields "api-chatgpt-api".
        QCOMPARE(runTask(store().save(save)), std::nullopt);

        QCOMPARE(db().connectors().fetch(QStringLiteral("my-server")), std::optional(save.connector));
        QCOMPARE(key(QStringLiteral("api-my-server")), std::optional(QStringLiteral("sk-typed")));
        // Exactly one item: the key. No token is written when none was given.
        QCOMPARE(m_secrets->size(), 1);
    }

    void renameMovesAgentsRowAndItems()
    {
        storeRenameSource();
        APIConnectorStore::Save save = renameToNewServer();
        save.apiKey = QStringLiteral("typed-key"); // the form's own key wins over the moved one
        runTask(store().save(save));

        QCOMPARE(connectorsOf(db()), QStringList {QStringLiteral("new-server")});
        QCOMPARE(agentConnectors(db()),
            (QStringList {QStringLiteral("アリス=new-server"), QStringLiteral("Bob=claude"),
                QStringLiteral("Carol=new-server")}));
        QCOMPARE(key(QStringLiteral("api-new-server")), std::optional(QStringLiteral("typed-key")));
        // The token has no typed replacement, so it is the one moved from "api-old-server".
        QCOMPARE(tokenAt(QStringLiteral("api-new-server"))->accessToken, QStringLiteral("old-token"));
        QCOMPARE(key(QStringLiteral("api-old-server")), std::nullopt);
        QCOMPARE(tokenAt(QStringLiteral("api-old-server")), std::nullopt);
        // Two items: the typed key and the moved token under the new reference; the old ones are
        // gone.
        QCOMPARE(m_secrets->size(), 2);
    }

    // The upsert fails inside the transaction (a trigger refuses the new row): the agents and
    // the old row come back, the items written under the new reference are removed again.
    void failedRenameLeavesEverythingAsItWas()
    {
        storeRenameSource();
        // The trigger only refuses inserting "new-server", so storeRenameSource's rows already
        // exist and only the rename's upsert fails.
        db().db().execute(
            QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON connectors "
                           "WHEN NEW.command = 'new-server' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, runTask(store().save(renameToNewServer())));
        expectRenameUndone();
    }

    void renameWithoutSecretServiceChangesNothing()
    {
        storeRenameSource();
        // Unavailable before the save starts, so the rename fails at its first secret access.
        m_secrets->setUnavailable(true);
        try {
            runTask(store().save(renameToNewServer()));
            QFAIL("the rename should fail");
        } catch (const KeychainError &error) {
            QCOMPARE(error.kind(), KeychainError::Kind::SecretServiceUnavailable);
        }
        // Made available again so that expectRenameUndone can read the items back.
        m_secrets->setUnavailable(false);
        expectRenameUndone();
    }

    // A key that cannot be written stores nothing, not even the row.
    void unwritableKeyStoresNothing()
    {
        m_secrets->setUnavailable(true);
        APIConnectorStore::Save save;
        save.connector = apiConnector(QStringLiteral("my-server"));
        save.apiKey = QStringLiteral("sk-typed");
        QVERIFY_THROWS_EXCEPTION(KeychainError, runTask(store().save(save)));
        // An empty table shows the row was not committed once the key write failed.
        QVERIFY(db().connectors().fetchAll().isEmpty());
    }

    // An item that held a value before the failed save holds it again.
    void failedSaveRestoresOverwrittenItems()
    {
        db().connectors().upsert(apiConnector(QStringLiteral("my-server")));
        runTask(m_keychain->saveAPIKey(QStringLiteral("previous"), QStringLiteral("api-my-server")));
        // The row already exists, so save's upsert becomes an update and this trigger aborts it.
        // The different base URL below would show if any change were kept.
        db().db().execute(QStringLiteral("CREATE TRIGGER refuse BEFORE UPDATE ON connectors "
                                         "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        APIConnectorStore::Save save;
        save.connector = apiConnector(QStringLiteral("my-server"), QStringLiteral("http://other/v1"));
        save.apiKey = QStringLiteral("replacement");
        QVERIFY_THROWS_EXCEPTION(DatabaseError, runTask(store().save(save)));
        QCOMPARE(key(QStringLiteral("api-my-server")), std::optional(QStringLiteral("previous")));
        // apiBaseURL is compared as an optional, so the field itself is optional.
        QCOMPARE(db().connectors().fetch(QStringLiteral("my-server"))->apiBaseURL,
            std::optional(QStringLiteral("http://127.0.0.1:9000/v1")));
    }

    void signInTokenMovesUnderTheKeyReference()
    {
        runTask(
            m_keychain->saveOAuthToken(token(QStringLiteral("fresh")), QStringLiteral("api-chatgpt-oauth")));
        // signInTokenRef names a token saved under a temporary reference. Save moves it under the
        // connector's key reference and returns that reference, leaving one item in all.
        APIConnectorStore::Save save;
        save.connector = apiConnector(QStringLiteral("chatgpt-api"));
        save.signInTokenRef = QStringLiteral("api-chatgpt-oauth");
        QCOMPARE(runTask(store().save(save)), std::optional(QStringLiteral("api-chatgpt-api")));
        QCOMPARE(tokenAt(QStringLiteral("api-chatgpt-api"))->accessToken, QStringLiteral("fresh"));
        QCOMPARE(tokenAt(QStringLiteral("api-chatgpt-oauth")), std::nullopt);
        QCOMPARE(m_secrets->size(), 1);
    }

    void removeDeletesRowThenBothItems()
    {
        db().connectors().upsert(apiConnector(QStringLiteral("my-server")));
        runTask(m_keychain->saveAPIKey(QStringLiteral("k"), QStringLiteral("api-my-server")));
        runTask(m_keychain->saveOAuthToken(token(QStringLiteral("t")), QStringLiteral("api-my-server")));
        // Remove deletes the row and both the key and the token items, so the store ends empty.
        runTask(store().remove(QStringLiteral("my-server")));
        QVERIFY(db().connectors().fetchAll().isEmpty());
        QCOMPARE(m_secrets->size(), 0);
    }

    void failedRemoveKeepsTheItems()
    {
        db().connectors().upsert(apiConnector(QStringLiteral("my-server")));
        runTask(m_keychain->saveAPIKey(QStringLiteral("k"), QStringLiteral("api-my-server")));
        runTask(m_keychain->saveOAuthToken(token(QStringLiteral("t")), QStringLiteral("api-my-server")));
        // With the delete refused, both items are still present, so the items are not removed when
        // deleting the row fails.
        db().db().execute(QStringLiteral(
            "CREATE TRIGGER refuse BEFORE DELETE ON connectors BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        QVERIFY_THROWS_EXCEPTION(DatabaseError, runTask(store().remove(QStringLiteral("my-server"))));
        QCOMPARE(connectorsOf(db()), QStringList {QStringLiteral("my-server")});
        QCOMPARE(m_secrets->size(), 2);
    }

    // Once against the desktop's Secret Service: add with a key, rename, delete; every item is
    // where it should be and none is left.
    void realSecretService()
    {
        // Talks to the desktop's Secret Service, unlike the MemorySecretStore used elsewhere.
        KeychainSecretStore secrets;
        if (!runTask(secrets.isAvailable()))
            QSKIP("no Secret Service on this bus (scripts/test starts one)");
        KeychainStore keychain(secrets);
        APIConnectorStore real(db(), secrets);
        // A millisecond suffix keeps the names distinct across runs, so items from an earlier run
        // can't collide with this one.
        const QString suffix = QString::number(QDateTime::currentMSecsSinceEpoch());
        const QString first = QStringLiteral("store-test-") + suffix;
        const QString second = QStringLiteral("store-renamed-") + suffix;

        APIConnectorStore::Save add;
        add.connector = apiConnector(first);
        add.apiKey = QStringLiteral("sk-real");
        runTask(real.save(add), 20000);
        QCOMPARE(runTask(keychain.loadAPIKey(QStringLiteral("api-") + first), 20000),
            std::optional(QStringLiteral("sk-real")));

        APIConnectorStore::Save rename;
        rename.connector = apiConnector(second);
        rename.renamedFrom = first;
        runTask(real.save(rename), 20000);
        QCOMPARE(runTask(keychain.loadAPIKey(QStringLiteral("api-") + second), 20000),
            std::optional(QStringLiteral("sk-real")));
        QCOMPARE(runTask(keychain.loadAPIKey(QStringLiteral("api-") + first), 20000), std::nullopt);
        QCOMPARE(connectorsOf(db()), QStringList {second});

        runTask(real.remove(second), 20000);
        QVERIFY(db().connectors().fetchAll().isEmpty());
        // Both references are checked for both item kinds, so nothing is left from the first name
        // or the second.
        for (const QString &ref : {first, second}) {
            QCOMPARE(runTask(keychain.loadAPIKey(QStringLiteral("api-") + ref), 20000), std::nullopt);
            QCOMPARE(runTask(keychain.loadOAuthToken(QStringLiteral("api-") + ref), 20000), std::nullopt);
        }
    }
};

// Runs the tests with a QCoreApplication; the .moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(TestAPIConnectorStore)
#include "tst_APIConnectorStore.moc"

/*
 * Tests KeychainStore, which keeps API keys and OAuth tokens as byte items in a SecretStore. Each
 * item sits under a service name for its kind, with the caller's ref as the account. Every test
 * runs once for each global data row, against the in-memory store and against the desktop Secret
 * Service; makeStore() picks the store from the row. Each test takes its own ref from newId() and
 * removes what it writes. The token tests also pin down the stored JSON form, and they check how
 * loading treats malformed or out-of-range items.
 */
#include "clients/KeychainError.h"
#include "clients/KeychainStore.h"
#include "common/Id.h"
#include "platform/KeychainSecretStore.h"
#include "platform/MemorySecretStore.h"
#include "support/RunTask.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <QTimeZone>

#include <memory>

// Runs against the in-memory store and the real Secret Service (gnome-keyring, started by
// scripts/with-keyring) alike.
class TestKeychainStore : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<SecretStore> makeStore()
    {
        // QFETCH_GLOBAL reads the current row of initTestCase_data, so one test body serves both
        // stores.
        QFETCH_GLOBAL(bool, realKeyring);
        if (realKeyring)
            return std::make_unique<KeychainSecretStore>();
        return std::make_unique<MemorySecretStore>();
    }
    // newId() gives each test its own ref, so items from different tests never share a slot.
    static QString freshRef() { return QStringLiteral("test-") + newId(); }
    // QtKeychain files its items under the attributes "server" (service) and "user" (account).
    static QByteArray secretToolLookup(const QString &service, const QString &account)
    {
        QProcess tool;
        tool.start(QStringLiteral("secret-tool"),
            {QStringLiteral("lookup"), QStringLiteral("server"), service, QStringLiteral("user"), account});
        // secret-tool runs as a separate Secret Service client. The 5000 ms wait bounds a lookup
        // that hangs, and the tests expect a missing item to give empty output.
        tool.waitForFinished(5000);
        return tool.readAllStandardOutput();
    }

private Q_SLOTS:
    void initTestCase_data()
    {
        // Qt runs every test slot once per row here, so each check covers both stores.
        QTest::addColumn<bool>("realKeyring");
        QTest::newRow("memory") << false;
        QTest::newRow("secret service") << true;
    }

    void serviceNames()
    {
        // Each name is built from a fixed prefix, a kind segment and the ref, so one ref yields
        // two separate services.
        QCOMPARE(KeychainStore::apiKeyService(QStringLiteral("chatgpt-oauth")),
            QStringLiteral("org.colloquin.Colloquin.apikey.chatgpt-oauth"));
        QCOMPARE(KeychainStore::oauthService(QStringLiteral("chatgpt-oauth")),
            QStringLiteral("org.colloquin.Colloquin.oauth.chatgpt-oauth"));
    }

    void apiKeySaveReplaceLoadDelete()
    {
        auto secrets = makeStore();
        KeychainStore store(*secrets);
        const QString ref = freshRef();

        // A ref never written loads as absent, not as an error.
        QCOMPARE(runTask(store.loadAPIKey(ref)), std::optional<QString>());
        runTask(store.saveAPIKey(QStringLiteral("sk-first"), ref));
        // A second save replaces the first value; the non-ASCII key checks that UTF-8 survives.
        runTask(store.saveAPIKey(QStringLiteral("sk-second 鍵"), ref));
        QCOMPARE(runTask(store.loadAPIKey(ref)), std::optional<QString>(QStringLiteral("sk-second 鍵")));
        // The raw item is the key's UTF-8 bytes under (service, account = ref).
        QCOMPARE(runTask(secrets->read(KeychainStore::apiKeyService(ref), ref)),
            std::optional<QByteArray>(QStringLiteral("sk-second 鍵").toUtf8()));

        QFETCH_GLOBAL(bool, realKeyring);
        if (realKeyring) // another Secret Service client finds the item under the same names
            QCOMPARE(secretToolLookup(KeychainStore::apiKeyService(ref), ref), QByteArray("sk-second 鍵"));

        runTask(store.deleteAPIKey(ref));
        QCOMPARE(runTask(store.loadAPIKey(ref)), std::optional<QString>());
        if (realKeyring)
            QCOMPARE(secretToolLookup(KeychainStore::apiKeyService(ref), ref), QByteArray());
        runTask(store.deleteAPIKey(ref)); // deleting nothing is no failure
    }

    void apiKeyAndTokenNeverCollide()
    {
        // The key and the token share the ref as their account but sit under different services,
        // so deleting the token leaves the key.
        auto secrets = makeStore();
        KeychainStore store(*secrets);
        const QString ref = freshRef();
        runTask(store.saveAPIKey(QStringLiteral("sk-key"), ref));
        // Only the access token is set; the other three fields stay empty.
        runTask(store.saveOAuthToken(OAuthTokenData {QStringLiteral("tok"), {}, {}, {}}, ref));
        runTask(store.deleteOAuthToken(ref));
        QCOMPARE(runTask(store.loadAPIKey(ref)), std::optional<QString>(QStringLiteral("sk-key")));
        QVERIFY(!runTask(store.loadOAuthToken(ref)));
        runTask(store.deleteAPIKey(ref));
    }

    void tokenRoundTripAndStoredForm()
    {
        auto secrets = makeStore();
        KeychainStore store(*secrets);
        const QString ref = freshRef();

        OAuthTokenData full;
        full.accessToken = QStringLiteral("access");
        full.refreshToken = QStringLiteral("refresh");
        // The 500 ms fraction makes the expiry non-integral, so the check shows sub-second
        // precision surviving the round trip.
        full.expiresAt = QDateTime(QDate(2026, 3, 1), QTime(12, 0, 0, 500), QTimeZone::utc());
        full.chatgptAccountId = QStringLiteral("acct-1");
        runTask(store.saveOAuthToken(full, ref));
        QCOMPARE(runTask(store.loadOAuthToken(ref)), std::optional<OAuthTokenData>(full));

        const auto raw = runTask(secrets->read(KeychainStore::oauthService(ref), ref));
        QVERIFY(raw);
        const QJsonObject object = QJsonDocument::fromJson(*raw).object();
        // Seconds since 2001-01-01 UTC, not since the Unix epoch.
        QCOMPARE(object.value(QLatin1String("expiresAt")).toDouble(), 794059200.5);
        // The JSON is written in compact form, on one line.
        QVERIFY(!raw->contains('\n'));

        runTask(store.saveOAuthToken(OAuthTokenData {QStringLiteral("only"), {}, {}, {}}, ref));
        // With only an access token, unset fields are left out rather than written as null.
        QCOMPARE(*runTask(secrets->read(KeychainStore::oauthService(ref), ref)),
            QByteArray(R"({"accessToken":"only"})"));
        runTask(store.deleteOAuthToken(ref));
        QVERIFY(!runTask(store.loadOAuthToken(ref)));
    }

    void unreadableItemsLoadAsAbsent_data()
    {
        QTest::addColumn<bool>("token");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("key not UTF-8") << false << QByteArray("\xff\xfe key");
        QTest::newRow("token not JSON") << true << QByteArray("not json");
        QTest::newRow("token without accessToken") << true << QByteArray(R"({"refreshToken":"r"})");
        // A number where text belongs makes the whole token unreadable.
        QTest::newRow("token with numeric accessToken") << true << QByteArray(R"({"accessToken":5})");
        // A string expiry also rejects the whole token, whereas an out-of-range numeric expiry
        // only drops the expiry.
        QTest::newRow("token with wrongly typed expiry")
            << true << QByteArray(R"({"accessToken":"a","expiresAt":"soon"})");
    }
    void unreadableItemsLoadAsAbsent()
    {
        QFETCH(bool, token);
        QFETCH(QByteArray, bytes);
        auto secrets = makeStore();
        KeychainStore store(*secrets);
        const QString ref = freshRef();
        const QString service = token ? KeychainStore::oauthService(ref) : KeychainStore::apiKeyService(ref);
        // The raw bytes go straight into the store, bypassing KeychainStore, and loading must
        // report absence rather than fail.
        runTask(secrets->write(service, ref, bytes));
        if (token)
            QVERIFY(!runTask(store.loadOAuthToken(ref)));
        else
            QVERIFY(!runTask(store.loadAPIKey(ref)));
        runTask(secrets->remove(service, ref));
    }

    // An expiry that is no real date reads as unknown (the token is then refreshed before use)
    // and is not written back; one within range comes back as the same number.
    void tokenExpiryRange_data()
    {
        QTest::addColumn<QByteArray>("expiry");
        QTest::addColumn<bool>("kept");
        // Huge values are valid numbers but no real date, so the token still loads, just without
        // an expiry.
        QTest::newRow("far future") << QByteArray("1e100") << false;
        QTest::newRow("far past") << QByteArray("-1e100") << false;
        // These two rows sit on either side of the limit their row names describe. The .5 row
        // shows that a fraction is kept right up to it.
        QTest::newRow("just beyond exact milliseconds") << QByteArray("9007199254741") << false;
        QTest::newRow("just within exact milliseconds") << QByteArray("9007199254740.5") << true;
        // A negative value, before the reference point, is still a valid expiry.
        QTest::newRow("before the reference date") << QByteArray("-86400.25") << true;
        QTest::newRow("ordinary") << QByteArray("794059200.5") << true;
    }
    void tokenExpiryRange()
    {
        QFETCH(QByteArray, expiry);
        QFETCH(bool, kept);
        // The JSON is built by hand, so the expiry text reaches fromJson exactly as written in the
        // row.
        const QByteArray stored = R"({"accessToken":"a","refreshToken":"r","expiresAt":)" + expiry + "}";
        const auto data = OAuthTokenData::fromJson(stored);
        QVERIFY(data);
        QCOMPARE(data->accessToken, QStringLiteral("a"));
        QCOMPARE(data->refreshToken, std::optional<QString>(QStringLiteral("r")));
        QCOMPARE(data->expiresAt.has_value(), kept);
        if (kept)
            QVERIFY(data->expiresAt->isValid());
        const QJsonObject written = QJsonDocument::fromJson(data->toJson()).object();
        QCOMPARE(written.contains(QLatin1String("expiresAt")), kept);
        if (kept) {
            // A kept expiry is written back as the same number of seconds that was read; a dropped
            // one is left out.
            QCOMPARE(written.value(QLatin1String("expiresAt")).toDouble(),
                QJsonDocument::fromJson(stored).object().value(QLatin1String("expiresAt")).toDouble());
        }
    }

    void tokenExpiryBeyondRangeIsNotWritten()
    {
        // A year far outside the kept range is omitted on write, as is an invalid QDateTime below.
        OAuthTokenData data {
            QStringLiteral("a"), {}, QDateTime(QDate(300000, 1, 1), QTime(0, 0), QTimeZone::utc()), {}};
        QCOMPARE(data.toJson(), QByteArray(R"({"accessToken":"a"})"));
        data.expiresAt = QDateTime();
        QCOMPARE(data.toJson(), QByteArray(R"({"accessToken":"a"})"));
    }

    void tokenIgnoresUnknownKeysAndNulls()
    {
        // A null refreshToken reads as absent, and an unknown key holding an array is skipped
        // without rejecting the token.
        const auto data = OAuthTokenData::fromJson(R"({"accessToken":"a","refreshToken":null,"extra":[1]})");
        QVERIFY(data);
        QCOMPARE(data->accessToken, QStringLiteral("a"));
        QVERIFY(!data->refreshToken);
    }

    void saveWithoutSecretServiceFailsClearly()
    {
        QFETCH_GLOBAL(bool, realKeyring);
        if (realKeyring)
            QSKIP("covered by platform/tst_KeychainSecretStoreUnavailable");
        MemorySecretStore secrets;
        // setUnavailable makes the memory store act as if no Secret Service were running.
        secrets.setUnavailable(true);
        KeychainStore store(secrets);
        try {
            runTask(store.saveAPIKey(QStringLiteral("sk"), QStringLiteral("ref")));
            QFAIL("saving should fail");
        } catch (const KeychainError &error) {
            // The kind is checked as well as the text, so callers can branch on it.
            QCOMPARE(error.kind(), KeychainError::Kind::SecretServiceUnavailable);
            QCOMPARE(error.description(),
                QStringLiteral(
                    "Keychain save failed (status: 5): no Secret Service is running, so nothing was saved"));
        }
        // The plain saveFailed form shows only the status number, without the added explanation.
        QCOMPARE(KeychainError::saveFailed(-25299).description(),
            QStringLiteral("Keychain save failed (status: -25299)"));
    }
};

QTEST_GUILESS_MAIN(TestKeychainStore)
#include "tst_KeychainStore.moc"

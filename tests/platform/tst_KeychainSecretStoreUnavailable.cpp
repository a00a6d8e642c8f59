#include "platform/KeychainSecretStore.h"
#include "platform/SecretStoreError.h"
#include "support/FilesUnder.h"
#include "support/RunTask.h"
#include "support/TempAppEnvironment.h"

#include <QCoreApplication>
#include <QTest>

// Runs with a session bus address that leads nowhere, as on a desktop without any Secret
// Service. Its own main sets that up before anything touches D-Bus.
class TestKeychainSecretStoreUnavailable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void writeFailsAndNothingIsWrittenElsewhere()
    {
        TempAppEnvironment environment;
        KeychainSecretStore store;
        try {
            runTask(store.write(QStringLiteral("org.colloquin.Colloquin.apikey.x"), QStringLiteral("x"),
                QByteArray("sk-secret")));
            QFAIL("the write should fail");
        } catch (const SecretStoreError &error) {
            QVERIFY(error.unavailable());
            QCOMPARE(error.description(), QStringLiteral("No Secret Service is running; nothing was saved"));
        }
        // No fallback file anywhere under the test's home, config or data folders.
        QCOMPARE(filesUnder(environment.root()), QStringList());

        QCOMPARE(runTask(store.read(QStringLiteral("org.colloquin.Colloquin.apikey.x"), QStringLiteral("x"))),
            std::optional<QByteArray>());
        runTask(store.remove(QStringLiteral("org.colloquin.Colloquin.apikey.x"), QStringLiteral("x")));
    }
};

int main(int argc, char **argv)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/colloquin-test-bus");
    QCoreApplication app(argc, argv);
    TestKeychainSecretStoreUnavailable test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_KeychainSecretStoreUnavailable.moc"

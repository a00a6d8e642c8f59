/*
 * Checks that saving an API key through KeychainStore fails with a SecretServiceUnavailable error
 * whose text explains why, and that no file appears under the test folders instead. After the
 * failed save, loading returns nothing and deleting completes without throwing. main writes a bus
 * configuration, starts dbus-daemon on it, and exports its address before running the tests. It
 * stops the daemon afterwards.
 */
#include "clients/KeychainError.h"
#include "clients/KeychainStore.h"
#include "platform/KeychainSecretStore.h"
#include "support/FilesUnder.h"
#include "support/RunTask.h"
#include "support/TempAppEnvironment.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Runs on a private session bus that has no Secret Service and cannot start one, as on a
// desktop without a keyring. Its own main starts that bus before anything touches D-Bus.
class TestKeychainSecretStoreNoService : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void saveFailsClearlyAndNothingIsWrittenElsewhere()
    {
        TempAppEnvironment environment;
        KeychainSecretStore secrets;
        KeychainStore store(secrets);
        try {
            // The failure must surface as a thrown KeychainError; reaching QFAIL means the save
            // went through.
            runTask(store.saveAPIKey(QStringLiteral("sk-secret"), QStringLiteral("ref")));
            QFAIL("the save should fail");
        } catch (const KeychainError &error) {
            QCOMPARE(error.kind(), KeychainError::Kind::SecretServiceUnavailable);
            QVERIFY2(error.description().contains(QStringLiteral("no Secret Service is running")),
                qPrintable(error.description()));
        }
        // Nothing may be written under the throwaway home, config or data folders.
        QCOMPARE(filesUnder(environment.root()), QStringList());
        QCOMPARE(runTask(store.loadAPIKey(QStringLiteral("ref"))), std::optional<QString>());
        // Deleting must complete without throwing even though no service exists.
        runTask(store.deleteAPIKey(QStringLiteral("ref")));
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    QFile config(folder.filePath(QStringLiteral("bus.conf")));
    // Without a writable temporary folder the bus cannot be set up, so the run aborts.
    if (!folder.isValid() || !config.open(QIODevice::WriteOnly))
        qFatal("cannot write the bus configuration");
    // No service folders: nothing on this bus can be started on demand.
    config.write(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=)"
        + folder.path().toUtf8() + R"(</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)");
    // Closing flushes the file before dbus-daemon reads it.
    config.close();

    QProcess bus;
    bus.start(QStringLiteral("dbus-daemon"),
        {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
            QStringLiteral("--config-file=") + config.fileName()});
    // The address line arriving means the bus is listening; 10 seconds without it aborts the run.
    if (!bus.waitForReadyRead(10000))
        qFatal("cannot start a private session bus");
    // Set before qExec so every D-Bus connection the test opens goes to this bus.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.readLine().trimmed());

    TestKeychainSecretStoreNoService test;
    const int result = QTest::qExec(&test, argc, argv);
    // The daemon is stopped after the tests finish and given five seconds to exit.
    bus.terminate();
    bus.waitForFinished(5000);
    return result;
}

#include "tst_KeychainSecretStoreNoService.moc"

#include "app/AppServices.h"
#include "clients/ChatGPTOAuthManager.h"
#include "connectors/SandboxManager.h"
#include "storage/DatabaseManager.h"
#include "support/RunTask.h"
#include "support/TempAppEnvironment.h"

#include <QDir>
#include <QTest>

class TestAppServices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void deletingASessionRemovesItsWorkspace()
    {
        TempAppEnvironment env;
        QVERIFY(QDir().mkpath(env.appDataFolder()));
        auto storage = DatabaseManager::openOnDisk(env.appDataFolder() + QStringLiteral("/Colloquin.db"));
        AppServices services(*storage);

        storage->db().execute(QStringLiteral("INSERT INTO sessions (id, title) VALUES ('S1', 't')"));
        const QString workspace = runTask(SandboxManager::shared().sessionWorkspace(QStringLiteral("S1")), 60000);
        QVERIFY(QDir(workspace).exists());

        storage->sessions().remove(QStringLiteral("S1"));
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(workspace).exists(), 30000);
    }

    void apiConnectorsShareTheServices()
    {
        TempAppEnvironment env;
        auto storage = DatabaseManager::openInMemory();
        AppServices services(*storage);
        const auto dependencies = services.apiDependencies();
        QCOMPARE(dependencies.network, &services.network());
        QVERIFY(dependencies.secrets);
        QCOMPARE(dependencies.account, static_cast<ChatGPTAccountBackend *>(&services.account()));
    }
};

QTEST_MAIN(TestAppServices)
#include "tst_AppServices.moc"

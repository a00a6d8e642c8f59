#include "app/AppServices.h"
#include "app/ChatEngine.h"
#include "clients/ChatGPTOAuthManager.h"
#include "connectors/SandboxManager.h"
#include "engine/Orchestrator.h"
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
        const QString workspace
            = runTask(SandboxManager::shared().sessionWorkspace(QStringLiteral("S1")), 60000);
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

    void engineStoresAndReportsTheUserMessage()
    {
        TempAppEnvironment env;
        auto storage = DatabaseManager::openInMemory();
        AppServices services(*storage);
        storage->db().execute(QStringLiteral("INSERT INTO sessions (id, title) VALUES ('S1', 't')"));

        // Through the chat state's engine, as a chat view model calls it.
        const ChatServices chat = services.chatServices();
        QVERIFY(chat.storage && chat.engine && chat.runner && chat.attachments && chat.sessionTasks);
        QVERIFY(!chat.responseLanguageInstruction(QStringLiteral("ja")).isEmpty());
        QList<Message> reported;
        ChatCallbacks callbacks;
        callbacks.onMessage = [&reported](const Message &message) { reported.append(message); };
        runTask(chat.engine->processUserMessage(
                    QStringLiteral("S1"), QStringLiteral("こんにちは"), {}, callbacks),
            30000);

        const QList<Message> stored = storage->messages().fetchMessages(QStringLiteral("S1"));
        QVERIFY(!stored.isEmpty());
        QCOMPARE(stored.first().role, MessageRole(MessageRole::User));
        QCOMPARE(stored.first().content, QStringLiteral("こんにちは"));
        QVERIFY(!reported.isEmpty());
        QCOMPARE(reported.first().id, stored.first().id);
        services.orchestrator()->shutDown();
    }
};

QTEST_MAIN(TestAppServices)
#include "tst_AppServices.moc"

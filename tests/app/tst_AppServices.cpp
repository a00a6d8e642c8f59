/*
 * Checks AppServices wired over real DatabaseManager storage inside a TempAppEnvironment, where
 * each test builds its own environment, storage and services. Removing a session row must also
 * delete its sandbox workspace, and the API connector dependencies must point at the services' own
 * network and account objects. The chat engine taken from chatServices must store the user's
 * message and report the same message through the callbacks. The last test drives a two-member
 * turn against a LocalModelServer whose fake HTTP server never answers, stops it through the
 * engine and checks that every process log is cancelled, nothing more is stored or reported, and
 * no process or background task is left. Both tests that run the engine shut the orchestrator down
 * at the end.
 */
#include "app/AppServices.h"
#include "app/ChatEngine.h"
#include "clients/ChatGPTOAuthManager.h"
#include "connectors/SandboxManager.h"
#include "engine/Orchestrator.h"
#include "storage/DatabaseManager.h"
#include "connectors/ProcessManager.h"
#include "support/LocalModelServer.h"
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
        // The app-data folder is created first so the database file can be opened inside it.
        QVERIFY(QDir().mkpath(env.appDataFolder()));
        auto storage = DatabaseManager::openOnDisk(env.appDataFolder() + QStringLiteral("/Colloquin.db"));
        AppServices services(*storage);

        // The session row must exist before its workspace is asked for and before it can be
        // removed.
        storage->db().execute(QStringLiteral("INSERT INTO sessions (id, title) VALUES ('S1', 't')"));
        // runTask waits for the coroutine for up to 60 seconds, since creating the sandbox
        // workspace may be slow.
        const QString workspace
            = runTask(SandboxManager::shared().sessionWorkspace(QStringLiteral("S1")), 60000);
        QVERIFY(QDir(workspace).exists());

        storage->sessions().remove(QStringLiteral("S1"));
        // The workspace goes away after the removal call returns, so the check polls for up to 30
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(workspace).exists(), 30000);
    }

    void apiConnectorsShareTheServices()
    {
        TempAppEnvironment env;
        auto storage = DatabaseManager::openInMemory();
        AppServices services(*storage);
        // The dependencies hold pointers to the services' own objects, so the comparisons are by
        // address; for secrets only a non-null pointer is checked.
        const auto dependencies = services.apiDependencies();
        QCOMPARE(dependencies.network, &services.network());
        QVERIFY(dependencies.secrets);
        // The account is compared through a cast to ChatGPTAccountBackend, the type of the
        // dependency's account field.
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
        // A chat view model needs all five parts, so every one must be set.
        QVERIFY(chat.storage && chat.engine && chat.runner && chat.attachments && chat.sessionTasks);
        QVERIFY(!chat.responseLanguageInstruction(QStringLiteral("ja")).isEmpty());
        QList<Message> reported;
        ChatCallbacks callbacks;
        callbacks.onMessage = [&reported](const Message &message) { reported.append(message); };
        // The user's text goes straight to the engine with no attachments, and the test waits up
        // to 30 seconds for the turn to end.
        runTask(chat.engine->processUserMessage(
                    QStringLiteral("S1"), QStringLiteral("こんにちは"), {}, callbacks),
            30000);

        const QList<Message> stored = storage->messages().fetchMessages(QStringLiteral("S1"));
        QVERIFY(!stored.isEmpty());
        QCOMPARE(stored.first().role, MessageRole(MessageRole::User));
        QCOMPARE(stored.first().content, QStringLiteral("こんにちは"));
        QVERIFY(!reported.isEmpty());
        // The reported message and the first stored message share an id: the callbacks report the
        // stored row.
        QCOMPARE(reported.first().id, stored.first().id);
        // Stops the orchestrator's work while the storage it uses is still alive.
        services.orchestrator()->shutDown();
    }

    // The chat's stop, through the services as the application wires them, ends a session's
    // model-API turn while the server still holds the request: the connection closes, the run
    // is cancelled, and neither the next member nor anything else runs or posts afterwards.
    void theChatsStopEndsTheSessionsRequests()
    {
        TempAppEnvironment env;
        LocalModelServer model;
        FakeHttpServer &server = model.server;
        // With a silent default reply the server holds each request open, so the turn stays in
        // flight until it is stopped.
        server.setDefaultReply(FakeHttpReply::silent());
        auto storage = DatabaseManager::openInMemory();
        AppServices services(*storage);
        storage->db().execute(QStringLiteral("INSERT INTO sessions (id, title) VALUES ('S1', 't')"));
        // Both agents use this connector's command, so each of their requests goes to the local
        // model server.
        const Connector local = model.connector(QStringLiteral("local-server"));
        storage->connectors().upsert(local);
        for (const auto &[id, name] : {std::pair {"M1", "Maya"}, std::pair {"G1", "Grace"}}) {
            Agent agent;
            agent.id = QString::fromLatin1(id);
            agent.name = QString::fromLatin1(name);
            agent.connector = local.command;
            agent.model = QStringLiteral("m");
            storage->agents().insert(agent);
            storage->sessions().addAgent(QStringLiteral("S1"), agent.id);
        }

        const ChatServices chat = services.chatServices();
        QList<Message> reported;
        ChatCallbacks callbacks;
        callbacks.onMessage = [&reported](const Message &message) { reported.append(message); };
        QStringList thinking;
        callbacks.onThinkingStarted = [&thinking](const QString &agentId) { thinking.append(agentId); };
        auto task = chat.engine->processUserMessage(QStringLiteral("S1"), QStringLiteral("お二人とも"), {}, callbacks);
        // Collects the agent-role process logs of one agent in S1, which stand for that agent's
        // turns.
        const auto turnsOf = [&storage](const QString &agentId) {
            QList<ProcessLog> turns;
            for (const ProcessLog &log : storage->processLogs().fetchForSession(QStringLiteral("S1"))) {
                if (log.agentId == agentId && log.role == MessageRole(MessageRole::Agent).rawValue())
                    turns.append(log);
            }
            return turns;
        };
        // Maya's turn follows a pause of a few seconds; the server holds whatever reached it (her
        // request, or a reaction's that keeps her waiting for the connector).
        QTRY_COMPARE_WITH_TIMEOUT(thinking, QStringList {QStringLiteral("M1")}, 30000);
        // Waits until a request actually reached the server, so the stop ends a connection that is
        // open.
        QTRY_VERIFY_WITH_TIMEOUT(server.openConnections() > 0, 30000);

        chat.engine->stopRuns(QStringLiteral("S1"));
        // The stop must close the server's open connections, not only mark the run as stopped.
        QTRY_COMPARE(server.openConnections(), 0);
        runTask(std::move(task), 30000);
        // Background work started by the turn must also wind down before the counts below are
        // read.
        QTRY_COMPARE_WITH_TIMEOUT(services.orchestrator()->runningBackgroundTasks(), 0, 30000);

        // Maya may have logged the turn that was cut short; Grace, the next member, must have
        // none.
        QVERIFY(turnsOf(QStringLiteral("M1")).size() <= 1);
        QVERIFY(turnsOf(QStringLiteral("G1")).isEmpty());
        QCOMPARE(thinking, QStringList {QStringLiteral("M1")});
        // Each log left for the session, Maya's included, ends as cancelled.
        for (const ProcessLog &log : storage->processLogs().fetchForSession(QStringLiteral("S1")))
            QCOMPARE(log.status, ProcessStatus::cancelled);
        const QList<Message> stored = storage->messages().fetchMessages(QStringLiteral("S1"));
        // Only the user's own message was stored and reported: no reply or notice followed the
        // stop.
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored.first().role, MessageRole(MessageRole::User));
        QCOMPARE(reported.size(), 1);
        QVERIFY(services.processes().runningIds().isEmpty());
        services.orchestrator()->shutDown();
    }
};

QTEST_MAIN(TestAppServices)
#include "tst_AppServices.moc"

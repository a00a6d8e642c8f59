/*
 * Provides a test harness: a chat view model over real storage, with the scripted engine and
 * runner, a real attachments folder and an analytics client that records what it is given. The
 * fixture's members are built in declaration order around the storage fixture. The view model
 * comes last, from `services()`, which hands it their addresses. The destructor stops the view
 * model and drains the engine, the thread pool and posted events before the members go. Helpers
 * add sessions, cached agents and process logs to the database, or build messages in memory.
 */
#pragma once

#include "app/AnalyticsClient.h"
#include "app/AnalyticsManager.h"
#include "app/ChatViewModel.h"
#include "app/SessionTaskTracker.h"
#include "model/ProcessLog.h"
#include "storage/AttachmentManager.h"
#include "support/FakeChatEngine.h"
#include "support/ScriptedTurnRunner.h"
#include "support/StorageFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThreadPool>

#include <memory>

// Records what the analytics facade hands to its client.
class RecordingAnalyticsClient final : public AnalyticsClient
{
public:
    // The key is ignored; only the number of starts is kept.
    void start(const QString &) override { ++starts; }
    void send(const QString &eventName, const QHash<QString, QString> &parameters) override
    {
        events.append({eventName, parameters});
    }
    void stop() override { ++stops; }

    int starts = 0;
    int stops = 0;
    QList<std::pair<QString, QHash<QString, QString>>> events;
};

// A chat view model over a real database file, the scripted engine and runner, a real
// attachments folder and a recording analytics client.
struct ChatFixture
{
    // Initialisers run in declaration order, not list order: `storage` comes first, so
    // `storage.manager()` is valid here, and `analyticsClient` exists before `analytics` takes it.
    ChatFixture()
        : engine(storage.manager())
        , runner(storage.manager())
        , attachments(storage.manager().db().path() + QStringLiteral(".attachments"))
        , analytics(storage.manager().settings(), analyticsClient)
    {
        // Built in the body because `services()` takes the address of every member, all of which
        // exist only now.
        vm = std::make_unique<ChatViewModel>(services());
    }

    ~ChatFixture()
    {
        // The view model goes first, while the services it points to still exist; members are
        // destroyed only after this body.
        vm.reset();
        engine.waitForIdle();
        // Reads the view model started on workers still use the database.
        QThreadPool::globalInstance()->waitForDone();
        // Their results are posted: the coroutines that awaited them (a chat screen's retry among
        // them) end now, while the tracker and the runner they still hold exist.
        QCoreApplication::sendPostedEvents();
    }

    ChatServices services()
    {
        ChatServices s;
        s.storage = &storage.manager();
        s.engine = &engine;
        s.runner = &runner;
        s.attachments = &attachments;
        s.analytics = &analytics;
        s.sessionTasks = &tracker;
        // For "de" this gives "[LANG:de]".
        s.responseLanguageInstruction
            = [](const QString &language) -> QString { return QStringLiteral("[LANG:") + language + u']'; };
        // Read at call time through `this`, so a test may change `systemLanguage` after
        // construction; the services must not outlive the fixture.
        s.systemLanguageCode = [this]() -> QString { return systemLanguage; };
        return s;
    }

    // A session with members; the first id given as `facilitator` gets the flag.
    Session addSession(
        const QString &id, const QList<Agent> &members, const std::optional<QString> &facilitator = {})
    {
        storage.addSession(id, QStringLiteral("Title ") + id);
        for (const Agent &agent : members)
            storage.manager().sessions().addAgent(id, agent.id);
        if (facilitator)
            storage.manager().sessions().setFacilitator(id, facilitator);
        // Read back after the members and facilitator are stored, so the returned session reflects
        // them; the lookup's result is dereferenced unchecked.
        return *storage.manager().sessions().getSession(id);
    }

    Agent agent(const QString &id)
    {
        // Each id is added once and cached. The number of agents made so far becomes the last
        // digit of the creation time, so the first gets 0 and the second 1, ordering them by
        // creation.
        if (!m_agents.contains(id))
            m_agents.insert(id,
                storage.addAgent(id, QStringLiteral("Name") + id,
                    QStringLiteral("2026-01-01T00:00:0") + QString::number(m_agents.size()) + u'Z'));
        return m_agents.value(id);
    }

    // Only builds the message; nothing is stored.
    Message agentMessage(const QString &id, const QString &sessionId, const QString &agentId,
        const QString &content, MessageRole role = MessageRole::Agent)
    {
        Message message;
        message.id = id;
        message.sessionId = sessionId;
        message.role = role;
        message.agentId = agentId;
        message.content = content;
        message.createdAt = QStringLiteral("2026-02-01T10:00:00Z");
        return message;
    }

    void addLog(const QString &id, const QString &sessionId, const QString &agentId, ProcessStatus status,
        const QString &startTime, const QString &role = QStringLiteral("agent"))
    {
        ProcessLog log;
        log.id = id;
        log.sessionId = sessionId;
        log.agentId = agentId;
        log.command = QStringLiteral("claude");
        log.status = status;
        log.startTime = startTime;
        log.role = role;
        // Written straight to the process log store with a fixed command, bypassing the view
        // model.
        storage.manager().processLogs().insert(log);
    }

    // Keeps the list's order, so tests can compare message order.
    QStringList ids(const QList<Message> &messages) const
    {
        QStringList result;
        for (const Message &message : messages)
            result.append(message.id);
        return result;
    }

    StorageFixture storage;
    FakeChatEngine engine;
    ScriptedTurnRunner runner;
    AttachmentManager attachments;
    RecordingAnalyticsClient analyticsClient;
    AnalyticsManager analytics;
    SessionTaskTracker tracker;
    QString systemLanguage = QStringLiteral("en");
    std::unique_ptr<ChatViewModel> vm;

private:
    // Agents by id, filled by `agent()`.
    QHash<QString, Agent> m_agents;
};

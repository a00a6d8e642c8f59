/*
 * Support code for engine tests. The callback recorder logs every engine callback into one shared
 * record. The engine fixture builds an in-memory store, scripted fakes and an orchestrator over
 * them, and offers helpers that add members, read back the roster and stored rows, and wait for
 * background work to finish. Tests build the fixture, add members, and then drive the
 * orchestrator.
 */
#include "support/EngineFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

const QString EngineFixture::kSession = QStringLiteral("S");

TurnCallbacks CallbackRecorder::callbacks() const
{
    // Each lambda captures the shared pointer by value, so the callbacks can outlive this recorder
    // and still write to the same record.
    const std::shared_ptr<Record> record = m_record;
    TurnCallbacks callbacks;
    callbacks.onMessage = [record](const Message &message) {
        record->events.append(QStringLiteral("message:") + message.content);
        record->messages.append(message);
    };
    callbacks.onThinkingStarted = [record](const QString &id) {
        record->events.append(QStringLiteral("start:") + id);
        // thinking mirrors the start and end events, so it ends up empty once every started agent
        // has ended.
        record->thinking.insert(id);
    };
    callbacks.onThinkingEnded = [record](const QString &id) {
        record->events.append(QStringLiteral("end:") + id);
        record->thinking.remove(id);
    };
    callbacks.onReactionsChanged = [record] {
        record->events.append(QStringLiteral("reactions"));
        ++record->reactionsChanged;
    };
    return callbacks;
}

QStringList CallbackRecorder::contents() const
{
    QStringList contents;
    for (const Message &message : m_record->messages)
        contents.append(message.content);
    return contents;
}

QStringList CallbackRecorder::events(const QString &prefix) const
{
    QStringList matching;
    for (const QString &event : m_record->events) {
        if (event.startsWith(prefix))
            matching.append(event);
    }
    return matching;
}

// runner is built in the initializer list from storage and clock, which works only because those
// members are declared, and so constructed, before it.
EngineFixture::EngineFixture(bool withOnDeviceModel)
    : runner(std::make_shared<FakeAgentTurnRunner>(storage.manager(), clock))
{
    // Both model objects are members, so the chosen connector wraps an object that lives as long
    // as the fixture.
    onDevice = withOnDeviceModel ? std::make_shared<FoundationModelConnector>(model)
                                 : std::make_shared<FoundationModelConnector>(noModel);
    orchestrator = Orchestrator::create(storage.manager(), runner, onDevice, random, sleeper, clock);
    storage.addSession(kSession);
}

Agent EngineFixture::addMember(const QString &id, const QString &name, const MemberOptions &options)
{
    Agent agent;
    agent.id = id;
    agent.name = name;
    agent.connector = options.connector;
    agent.persona = options.persona;
    agent.traits.role = options.role;
    // The counter gives each member a distinct, rising seconds field, zero-padded to two digits
    // (the third member gets "03"), so members sort by insertion order.
    agent.createdAt = QStringLiteral("2026-01-01T00:00:%1Z").arg(++m_members, 2, 10, QLatin1Char('0'));
    db().agents().insert(agent);
    db().sessions().addAgent(kSession, id);
    if (options.facilitator)
        db().sessions().setFacilitator(kSession, id);
    if (options.muted)
        db().sessions().setMuted(kSession, id, true);
    if (options.onVacation)
        db().agents().setVacation(id, true);
    // Returns the member as re-read from the session, with facilitator, mute and vacation applied,
    // and falls back to the local value if the member is not found.
    for (const Agent &member : roster()) {
        if (member.id == id)
            return member;
    }
    return agent;
}

QList<Agent> EngineFixture::roster()
{
    // A missing session yields an empty roster instead of failing.
    return db().sessions().getSession(kSession).value_or(Session()).agents;
}

void EngineFixture::setSetting(const QString &key, const QString &value)
{
    db().sessionSettings().set(kSession, key, value);
}

QList<Message> EngineFixture::stored(MessageRole role)
{
    QList<Message> matching;
    for (const Message &message : db().messages().fetchMessages(kSession)) {
        if (message.role == role)
            matching.append(message);
    }
    return matching;
}

bool EngineFixture::waitIdle(int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // Each pass runs queued events for up to 20 ms so background tasks can finish, and it stops
    // once the timeout has passed.
    while (orchestrator->runningBackgroundTasks() > 0) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

#pragma once

#include "clients/FoundationModelConnector.h"
#include "engine/Orchestrator.h"
#include "engine/TurnCallbacks.h"
#include "model/Traits.h"
#include "platform/UnavailableOnDeviceModel.h"
#include "support/FakeAgentTurnRunner.h"
#include "support/FakeOnDeviceModel.h"
#include "support/ScriptedRandomSource.h"
#include "support/StorageFixture.h"
#include "support/TestTime.h"

#include <QSet>
#include <QStringList>

#include <memory>

// What the engine reported through one set of callbacks, in order. Copies of callbacks()
// share one record, as the engine's background tasks do.
class CallbackRecorder
{
public:
    struct Record
    {
        // "message:<content>", "start:<agent id>", "end:<agent id>", "reactions"
        QStringList events;
        QList<Message> messages;
        QSet<QString> thinking; // the UI's set of thinking agents
        int reactionsChanged = 0;
    };

    TurnCallbacks callbacks() const;
    const Record &record() const { return *m_record; }
    QStringList events() const { return m_record->events; }
    QStringList contents() const;
    // Events of one kind only, e.g. "start:" or "message:".
    QStringList events(const QString &prefix) const;

private:
    std::shared_ptr<Record> m_record = std::make_shared<Record>();
};

// How a member takes part in the fixture's session.
struct EngineMemberOptions
{
    bool facilitator = false;
    bool muted = false;
    bool onVacation = false;
    QString connector = QStringLiteral("claude");
    std::optional<RoleTrait> role = std::nullopt;
    QString persona = QStringLiteral("persona");
};

// A session "S" in a real database, a scripted runner, instant pauses, a manual clock, scripted
// chance and the whole engine over them (without an on-device model unless asked for).
class EngineFixture
{
public:
    using MemberOptions = EngineMemberOptions;

    explicit EngineFixture(bool withOnDeviceModel = false);

    static const QString kSession;

    StorageFixture storage;
    std::shared_ptr<InstantSleeper> sleeper = std::make_shared<InstantSleeper>();
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<ScriptedRandomSource> random = std::make_shared<ScriptedRandomSource>();
    std::shared_ptr<FakeAgentTurnRunner> runner; // rows stamped with `clock`
    FakeOnDeviceModel model;
    UnavailableOnDeviceModel noModel;
    std::shared_ptr<FoundationModelConnector> onDevice;
    std::shared_ptr<Orchestrator> orchestrator;

    DatabaseManager &db() { return storage.manager(); }
    Agent addMember(const QString &id, const QString &name, const MemberOptions &options = {});
    // The session's roster as the engine reads it.
    QList<Agent> roster();
    void setSetting(const QString &key, const QString &value);
    // Rows of the session with this role, oldest first.
    QList<Message> stored(MessageRole role);
    // Spins the event loop until no background task runs; false on time-out.
    bool waitIdle(int timeoutMs = 5000);

private:
    int m_members = 0;
};

// One user message through the whole conversation engine in a session of 2,000 messages with a
// facilitator and 5 agents: routing (the facilitator answers "discuss"), the 5 answers, the
// reactions to the user's message and to the last answer (one agent asks to speak), one
// unprompted turn and the reactions to it. The runner answers at once and stores its rows as
// the real one does; chance is seeded and pauses take no time. Timed from processUserMessage
// until no background task runs.
//
// Beside it, in the same run, the floor: the same rows inserted and the same windows read
// through the SQLite C API with prepared statements. Printed: both, and the engine's overhead
// per agent turn ((engine - floor) / executeAgent calls) beside the floor's share of a turn.
// Target: at most 5 ms per turn in CPU time; the program exits with 1 when it is missed.

#include "BenchMain.h"
#include "RatioReporter.h"
#include "clients/FoundationModelConnector.h"
#include "common/Clock.h"
#include "common/Id.h"
#include "common/RandomSource.h"
#include "engine/Orchestrator.h"
#include "platform/UnavailableOnDeviceModel.h"
#include "storage/DatabaseManager.h"
#include "support/FakeAgentTurnRunner.h"
#include "support/TestTime.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <sqlite3.h>
#include <stdexcept>

namespace {

constexpr int kSessionMessages = 2000;
constexpr int kAgents = 5;
constexpr double kTargetMsPerTurn = 5.0;
const QString kSession = QStringLiteral("BENCH");
const QString kFloorSession = QStringLiteral("FLOOR");

using Outcome = FakeAgentTurnRunner::Outcome;

// What one engine run wrote and read, measured on the first run; the floor repeats it.
struct Profile
{
    int messages = 0;
    int reactions = 0;
    int windows = 0; // recent-conversation reads of the reaction prompts
    int turns = 0; // executeAgent calls
};

struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<DatabaseManager> manager;
    UnavailableOnDeviceModel model;
    std::shared_ptr<FakeAgentTurnRunner> runner;
    std::shared_ptr<Orchestrator> orchestrator;
    qint64 lastSeededRowid = 0;
    Profile profile;

    Fixture()
    {
        manager = DatabaseManager::openOnDisk(dir.filePath(QStringLiteral("bench.sqlite")));
        SQLiteDatabase &db = manager->db();
        for (const QString &session : {kSession, kFloorSession}) {
            db.execute(QStringLiteral("INSERT INTO sessions (id, title) VALUES (?, 'Bench')"),
                {SQLiteValue::text(session)});
        }
        QStringList ids {QStringLiteral("F")};
        for (int i = 1; i <= kAgents; ++i)
            ids.append(QStringLiteral("A%1").arg(i));
        for (int i = 0; i < ids.size(); ++i) {
            Agent agent;
            agent.id = ids.at(i);
            agent.name = i == 0 ? QStringLiteral("Mod") : QStringLiteral("Agent %1").arg(i);
            agent.connector
                = QStringLiteral("tool%1").arg(i); // one per connector: the cap never drops anyone
            agent.persona = QStringLiteral("A helpful member of the team.");
            agent.traits.role = RoleTrait::leader; // reacts to every message without a draw
            agent.createdAt = QStringLiteral("2026-01-01T00:00:%1Z").arg(i, 2, 10, QLatin1Char('0'));
            manager->agents().insert(agent);
            manager->sessions().addAgent(kSession, agent.id);
        }
        manager->sessions().setFacilitator(kSession, QStringLiteral("F"));

        db.transaction([&] {
            for (int i = 0; i < kSessionMessages; ++i) {
                Message message;
                message.id = newId();
                message.sessionId = kSession;
                const bool user = i % 6 == 0;
                message.role = user ? MessageRole::User : MessageRole::Agent;
                if (!user)
                    message.agentId = ids.at(1 + i % kAgents);
                message.content
                    = QStringLiteral("Earlier message %1 about the plan and its open questions.").arg(i);
                message.createdAt = QStringLiteral("2026-01-01T%1:%2:%3Z")
                                        .arg(i / 3600, 2, 10, QLatin1Char('0'))
                                        .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
                                        .arg(i % 60, 2, 10, QLatin1Char('0'));
                manager->messages().insert(message);
            }
        });
        lastSeededRowid = Row::integer(
            *db.queryFirst(QStringLiteral("SELECT MAX(rowid) AS r FROM messages")), QStringLiteral("r"));

        runner = std::make_shared<FakeAgentTurnRunner>(*manager);
        runner->fallback = [](const FakeAgentTurnRunner::Call &call) {
            switch (call.role.value()) {
            case MessageRole::FacilitatorInternal:
                return Outcome::reply(QStringLiteral("{\"action\":\"discuss\",\"reason\":\"everyone\"}"));
            case MessageRole::Reaction:
                if (call.agent.id == QLatin1String("A1")) {
                    return Outcome::reply(
                        QStringLiteral("{\"reaction\":\"💡\",\"want_to_speak\":true,"
                                       "\"speak_urgency\":\"high\",\"speak_reason\":\"one more point\"}"));
                }
                return Outcome::reply(QStringLiteral("{\"reaction\":\"👍\",\"want_to_speak\":false}"));
            default:
                return Outcome::reply(
                    call.agent.name + QStringLiteral(" thinks the plan is sound, with one caveat."));
            }
        };
        orchestrator = Orchestrator::create(*manager, runner,
            std::make_shared<FoundationModelConnector>(model), std::make_shared<SeededRandomSource>(42),
            std::make_shared<InstantSleeper>(), std::make_shared<SystemClock>());
    }

    int count(const QString &sql)
    {
        return int(Row::integer(*manager->db().queryFirst(sql), QStringLiteral("n")));
    }

    // Removes what a run added, so that every run starts from the same 2,000 messages.
    void reset()
    {
        manager->db().execute(
            QStringLiteral("DELETE FROM messages WHERE rowid > ?"), {SQLiteValue::integer(lastSeededRowid)});
    }

    void runEngine()
    {
        auto task = orchestrator->processUserMessage(
            kSession, QStringLiteral("How should we split the work for the release?"), {}, TurnCallbacks());
        while (!task.isReady() || orchestrator->runningBackgroundTasks() > 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

// The floor's statements, prepared once on a connection of its own.
class Floor
{
public:
    explicit Floor(const QString &path)
    {
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open the database");
        m_insertMessage
            = prepare("INSERT INTO messages (id, session_id, role, agent_id, content, metadata, created_at) "
                      "VALUES (?, ?, 'agent', 'A1', ?, '{}', ?)");
        m_insertReaction
            = prepare("INSERT INTO reactions (id, message_id, agent_id, emoji, created_at) VALUES (?, ?, "
                      "?, ?, ?) ON CONFLICT(message_id, agent_id) DO UPDATE SET emoji = excluded.emoji");
        m_window
            = prepare("SELECT id, session_id, role, agent_id, content, metadata, created_at FROM messages "
                      "WHERE session_id = ? AND role IN ('user','agent','system','autonomous') "
                      "ORDER BY created_at DESC, rowid DESC LIMIT 5");
        m_cleanUp = prepare("DELETE FROM messages WHERE session_id = ?");
    }
    ~Floor()
    {
        for (sqlite3_stmt *stmt : {m_insertMessage, m_insertReaction, m_window, m_cleanUp})
            sqlite3_finalize(stmt);
        sqlite3_close(m_db);
    }

    void run(const Profile &profile, const QByteArray &session)
    {
        QByteArray lastId;
        for (int i = 0; i < profile.messages; ++i) {
            lastId = newId().toUtf8();
            const QByteArray content
                = "Agent thinks the plan is sound, with one caveat. " + QByteArray::number(i);
            bind(m_insertMessage, {lastId, session, content, "2026-02-01T00:00:00Z"});
            step(m_insertMessage);
        }
        for (int i = 0; i < profile.reactions; ++i) {
            const QByteArray agent = "A" + QByteArray::number(1 + i % kAgents);
            bind(m_insertReaction, {newId().toUtf8(), lastId, agent, "👍", "2026-02-01T00:00:00Z"});
            step(m_insertReaction);
        }
        for (int i = 0; i < profile.windows; ++i) {
            bind(m_window, {session});
            while (sqlite3_step(m_window) == SQLITE_ROW) {
                for (int column = 0; column < 7; ++column)
                    benchmark::DoNotOptimize(sqlite3_column_text(m_window, column));
            }
            sqlite3_reset(m_window);
        }
    }
    void cleanUp(const QByteArray &session)
    {
        bind(m_cleanUp, {session});
        step(m_cleanUp);
    }

private:
    sqlite3_stmt *prepare(const char *sql)
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        return stmt;
    }
    static void bind(sqlite3_stmt *stmt, const QList<QByteArray> &texts)
    {
        for (int i = 0; i < texts.size(); ++i)
            sqlite3_bind_text(
                stmt, i + 1, texts.at(i).constData(), int(texts.at(i).size()), SQLITE_TRANSIENT);
    }
    void step(sqlite3_stmt *stmt)
    {
        if (sqlite3_step(stmt) != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(m_db));
        sqlite3_reset(stmt);
    }

    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_insertMessage = nullptr;
    sqlite3_stmt *m_insertReaction = nullptr;
    sqlite3_stmt *m_window = nullptr;
    sqlite3_stmt *m_cleanUp = nullptr;
};

void engine(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        f.runEngine();
        state.PauseTiming();
        f.reset();
        state.ResumeTiming();
    }
}

void floorBaseline(benchmark::State &state)
{
    Fixture &f = fixture();
    Floor floor(f.manager->db().path());
    const QByteArray session = kFloorSession.toUtf8();
    for (auto _ : state) {
        floor.run(f.profile, session);
        state.PauseTiming();
        floor.cleanUp(session);
        state.ResumeTiming();
    }
}

// One untimed run tells what the engine writes and reads, for the floor to repeat.
Profile measureProfile()
{
    Fixture &f = fixture();
    const int messagesBefore = f.count(QStringLiteral("SELECT COUNT(*) AS n FROM messages"));
    const int callsBefore = int(f.runner->calls().size());
    f.runEngine();
    Profile profile;
    profile.messages = f.count(QStringLiteral("SELECT COUNT(*) AS n FROM messages")) - messagesBefore;
    profile.reactions = f.count(QStringLiteral("SELECT COUNT(*) AS n FROM reactions"));
    profile.windows = f.count(QStringLiteral("SELECT COUNT(DISTINCT message_id) AS n FROM reactions"));
    profile.turns = int(f.runner->calls().size()) - callsBefore;
    f.reset();
    return profile;
}

} // namespace

BENCHMARK(floorBaseline)
    ->Name("engine/floor")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(engine)
    ->Name("engine/one_user_message")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!BenchMain::initialize(argc, argv))
        return 1;
    fixture().profile = measureProfile();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const Profile &profile = fixture().profile;
    const Timing engine = reporter.timing("engine/one_user_message");
    const Timing floor = reporter.timing("engine/floor");
    const auto perTurnMs = [&profile](double engineUs, double floorUs) {
        return engineUs < 0 || floorUs < 0 ? -1 : (engineUs - floorUs) / profile.turns / 1000.0;
    };
    std::printf("\n%d executeAgent calls, %d rows, %d reactions, %d windows per user message\n",
        profile.turns, profile.messages, profile.reactions, profile.windows);
    BenchReport &report = reporter.report();
    // Most of the wall time is the file system's syncs of the commits, the same for both.
    report.info("one user message through the engine", engine, "us");
    report.atMost("engine overhead per agent turn",
        {perTurnMs(engine.cpu, floor.cpu), perTurnMs(engine.wall, floor.wall)}, kTargetMsPerTurn, "ms",
        {floor.cpu < 0 ? -1 : floor.cpu / profile.turns / 1000.0,
            floor.wall < 0 ? -1 : floor.wall / profile.turns / 1000.0});
    return report.allMet() ? 0 : 1;
}

// The runner's preparation of one agent turn (connector, session, settings, memories and related
// members, prompts, fingerprint, history and prompt text) for an agent with memories in a
// session of 2,000 messages of mixed roles, beside a baseline measured in the same run: the
// same 30 newest history rows read through the SQLite C API into plain structs.
//
// Target: at most 5 ms per turn, in CPU time. The program exits with 1 when it is missed.

#include "BenchMain.h"
#include "RatioReporter.h"
#include "common/Clock.h"
#include "common/Id.h"
#include "connectors/ConnectorMutex.h"
#include "connectors/SandboxManager.h"
#include "connectors/WorkspaceManager.h"
#include "memory/MemoryService.h"
#include "platform/TerminalLauncher.h"
#include "platform/UnavailableOnDeviceModel.h"
#include "runner/AgentRunner.h"
#include "storage/AgentRepository.h"
#include "storage/ConnectorRepository.h"
#include "storage/DatabaseManager.h"
#include "storage/MemoryRepository.h"
#include "storage/MessageRepository.h"
#include "storage/SessionRepository.h"
#include "storage/SettingsRepository.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <sqlite3.h>
#include <stdexcept>

namespace {

constexpr int kSessionMessages = 2000;
const QString kSession = QStringLiteral("BENCH-SESSION");

// Fixture members are destroyed in reverse order, so `runner` goes before the managers it points
// to, and `dir` (declared first) is removed last, after the database file is closed.
struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<DatabaseManager> storage;
    SystemClock clock;
    std::unique_ptr<SandboxManager> sandbox;
    std::unique_ptr<ConnectorMutex> mutex;
    std::unique_ptr<WorkspaceManager> workspace;
    std::unique_ptr<MemoryService> memory;
    UnavailableOnDeviceModel model;
    std::unique_ptr<AgentRunner> runner;
    Agent agent;
    QString dbPath;

    Fixture()
    {
        // These are set before any manager below is built, so anything here that reads them finds
        // folders inside the temporary directory.
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_RUNTIME_DIR", dir.filePath(QStringLiteral("runtime")).toUtf8());
        dbPath = dir.filePath(QStringLiteral("bench.db"));
        storage = DatabaseManager::openOnDisk(dbPath);

        Connector connector;
        connector.command = QStringLiteral("claude");
        connector.path = QStringLiteral("/usr/bin/claude");
        connector.adapterType = AdapterType::claude;
        connector.detectedAt = QStringLiteral("2026-01-01T00:00:00Z");
        // Every agent below names this connector by its command "claude".
        storage->connectors().upsert(connector);

        storage->db().execute(
            QStringLiteral("INSERT INTO sessions (id, title, user_name) VALUES (?, 'Bench', 'Mika')"),
            {SQLiteValue::text(kSession)});
        // Four session members. Ann (index 0) is the measured agent. The ids are kept for message
        // authors and for memories about Bob.
        const QStringList names {
            QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("Cy"), QStringLiteral("Dee")};
        QStringList ids;
        for (int i = 0; i < names.size(); ++i) {
            Agent member;
            member.id = newId();
            member.name = names.at(i);
            member.connector = QStringLiteral("claude");
            member.persona = QStringLiteral("A thoughtful teammate who likes design reviews.");
            // The day is one digit, so this gives 2026-01-01 to 2026-01-04 and holds for fewer
            // than ten members.
            member.createdAt = QStringLiteral("2026-01-0%1T00:00:00Z").arg(i + 1);
            storage->agents().insert(member);
            storage->sessions().addAgent(kSession, member.id);
            ids.append(member.id);
            if (i == 0)
                agent = member;
        }
        // Agents outside the session with affinity memories, for the related-members hint.
        for (int i = 0; i < 6; ++i) {
            Agent outsider;
            outsider.id = newId();
            outsider.name = QStringLiteral("Outsider %1").arg(i);
            outsider.connector = QStringLiteral("claude");
            outsider.createdAt = QStringLiteral("2026-02-01T00:00:00Z");
            storage->agents().insert(outsider);
            AgentMemory affinity;
            affinity.id = newId();
            affinity.agentId = outsider.id;
            affinity.category = MemoryCategory::Affinity;
            affinity.content = QStringLiteral("Strong in design review and testing strategy %1").arg(i);
            affinity.confidence = 0.8;
            affinity.createdAt = QStringLiteral("2026-03-01T00:00:00Z");
            affinity.lastAccessed = affinity.createdAt;
            storage->memories().insert(affinity);
        }
        // Forty memories of the measured agent. The category cycles `i % 5` through `allCases()`,
        // so at least five cases are needed. Confidence steps from 0.2 to 0.8: for example, i = 6
        // gives 0.2 + 0.6. Odd i are about the user, even i about Bob.
        for (int i = 0; i < 40; ++i) {
            AgentMemory memory;
            memory.id = newId();
            memory.agentId = agent.id;
            memory.category = MemoryCategory(MemoryCategory::allCases().at(i % 5));
            memory.content = QStringLiteral("The user likes design review number %1 and clear plans").arg(i);
            memory.confidence = 0.2 + (i % 7) * 0.1;
            memory.aboutAgentId = i % 2 ? QStringLiteral("user") : ids.at(1);
            memory.createdAt = QStringLiteral("2026-03-01T00:00:00Z");
            memory.lastAccessed = memory.createdAt;
            storage->memories().insert(memory);
        }
        // Message i takes role `i % 7`: i = 5 is FacilitatorInternal and i = 6 is Reaction, the
        // two roles the raw read leaves out. User and System rows get no author. Every other row
        // is written by member `i % 4`.
        const QList<MessageRole> roles {MessageRole::User, MessageRole::Agent, MessageRole::Agent,
            MessageRole::Autonomous, MessageRole::System, MessageRole::FacilitatorInternal,
            MessageRole::Reaction};
        const QDateTime start(QDate(2026, 4, 1), QTime(9, 0), QTimeZone::utc());
        // One transaction for all 2,000 inserts, so filling the database stays quick.
        storage->db().transaction([&] {
            for (int i = 0; i < kSessionMessages; ++i) {
                Message message;
                message.id = newId();
                message.sessionId = kSession;
                message.role = roles.at(i % roles.size());
                if (message.role != MessageRole::User && message.role != MessageRole::System)
                    message.agentId = ids.at(i % ids.size());
                // Rows 0, 23, 46 and so on hold a JSON action instead of prose.
                message.content = i % 23 == 0
                    ? QStringLiteral("{\"action\":\"assign\",\"assignees\":[\"Bob\"]}")
                    : QStringLiteral("Message %1 about the design review and the plan for next week.").arg(i);
                // Rows are 7 s apart from 09:00 UTC, so row 1999 is 13,993 s later, at 12:53:13.
                // The ISO text sorts in time order and no two rows share a time.
                message.createdAt = start.addSecs(i * 7).toString(Qt::ISODate);
                storage->messages().insert(message);
            }
        });

        // The runner's collaborators are built after the data. The memory service reads the same
        // storage and clock the runner is given.
        sandbox = std::make_unique<SandboxManager>(std::make_shared<TerminalLauncher>());
        mutex = std::make_unique<ConnectorMutex>();
        workspace = std::make_unique<WorkspaceManager>(sandbox->baseDir());
        memory = std::make_unique<MemoryService>(*storage, clock);
        AgentRunner::Dependencies deps;
        deps.storage = storage.get();
        deps.memory = memory.get();
        deps.mutex = mutex.get();
        deps.sandbox = sandbox.get();
        deps.workspace = workspace.get();
        deps.onDeviceModel = &model;
        deps.clock = &clock;
        runner = std::make_unique<AgentRunner>(deps, SystemPromptBuilder());
    }
};

// Built once, on first call. `main` calls it before any benchmark, so the setup is never timed.
Fixture &fixture()
{
    static Fixture instance;
    return instance;
}

// Runs one turn's preparation to completion on a local event loop.
QCoro::Task<> prepare(AgentRunner *runner, Agent agent, QString *promptText, bool *done)
{
    // A fresh user prompt from "Mika" to the agent's session, with no optional values, so each
    // pass prepares the same turn.
    const TurnContext turn = co_await runner->prepareTurn(agent, kSession,
        QStringLiteral("How should we plan the design review?"), MessageRole::Agent, QStringLiteral("Mika"),
        std::nullopt, {}, std::nullopt);
    *promptText = turn.promptText;
    *done = true;
}

// Each pass starts the coroutine and then pumps the loop until it sets `done`. The coroutine may
// suspend on work done elsewhere, and events must run for it to resume.
void prepareTurn(benchmark::State &state)
{
    Fixture &f = fixture();
    QEventLoop loop;
    for (auto _ : state) {
        QString text;
        bool done = false;
        // `task` stays alive until `done` is set; the loop below is what lets it finish.
        auto task = prepare(f.runner.get(), f.agent, &text, &done);
        // Each pass waits at most about 5 ms and then checks `done` again.
        while (!done)
            loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        // Keeps the prompt text in use so the preparation cannot be dropped as dead work.
        benchmark::DoNotOptimize(text);
    }
}

// The same with memory switched off, to tell the memory service's share from the runner's own.
void prepareTurnWithoutMemory(benchmark::State &state)
{
    Fixture &f = fixture();
    // The setting is turned back on only if `prepareTurn` returns normally. Benchmarks run in
    // registration order, so `turn/prepare` runs after this one with memory on again. With five
    // repetitions, the pair of sets runs for each repetition.
    f.storage->settings().set(QStringLiteral("memory.enabled"), QStringLiteral("false"));
    prepareTurn(state);
    f.storage->settings().set(QStringLiteral("memory.enabled"), QStringLiteral("true"));
}

struct RawRow
{
    std::string id, role, agentId, content, createdAt;
};

// The baseline opens its own read-only connection, so it shares no cache or statement with the
// application's database manager.
void rawRead(benchmark::State &state)
{
    Fixture &f = fixture();
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(f.dbPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        throw std::runtime_error("open");
    // The newest 30 visible rows of the session. Ties on `created_at` fall back to insertion
    // order, and the two hidden roles are skipped.
    const char *sql = "SELECT id, role, agent_id, content, created_at FROM messages WHERE session_id = ? "
                      "AND role NOT IN ('facilitator_internal', 'reaction') ORDER BY created_at DESC, rowid "
                      "DESC LIMIT 30";
    const QByteArray session = kSession.toUtf8();
    for (auto _ : state) {
        sqlite3_stmt *statement = nullptr;
        // The statement is compiled inside the loop, so its preparation is timed just as the
        // runner's read would pay for it.
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
        // `session` outlives every statement, so SQLite may use its bytes without a copy.
        sqlite3_bind_text(statement, 1, session.constData(), int(session.size()), SQLITE_STATIC);
        std::vector<RawRow> rows;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            auto text = [&](int column) {
                // A NULL column, such as `agent_id` on User and System rows, becomes an empty
                // string.
                const auto *value = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
                return value ? std::string(value) : std::string();
            };
            rows.push_back({text(0), text(1), text(2), text(3), text(4)});
        }
        sqlite3_finalize(statement);
        benchmark::DoNotOptimize(rows);
    }
    sqlite3_close(db);
}

} // namespace

// Memory retrieval runs on a worker: the CPU time is the whole process's.
BENCHMARK(rawRead)
    ->Name("turn/raw_read_30")
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
// Process CPU time here, as in `rawRead`, so the three figures are measured alike.
BENCHMARK(prepareTurnWithoutMemory)
    ->Name("turn/prepare_memory_off")
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(prepareTurn)
    ->Name("turn/prepare")
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Returns 1 when a benchmark flag is unknown or a target is missed.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!BenchMain::initialize(argc, argv))
        return 1;
    // The 2,000-message database is built here, outside every timing.
    fixture();
    // No ratio pairs: the turn figures are judged against an absolute limit, not a multiple of the
    // floor.
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    BenchReport &report = reporter.report();
    // Microseconds to milliseconds, with an unknown value (-1) kept unknown. For example, 4,200 µs
    // becomes 4.2 ms.
    const auto milliseconds = [](Timing microseconds) {
        return Timing {microseconds.cpu < 0 ? -1 : microseconds.cpu / 1000,
            microseconds.wall < 0 ? -1 : microseconds.wall / 1000};
    };
    // The floor is for scale (a turn does far more than one read); the target is absolute.
    const Timing floor = milliseconds(reporter.timing("turn/raw_read_30"));
    // Met when the median CPU time is at most 5 ms. The raw read shows beside it, with its ratio,
    // for scale.
    report.atMost("prepare one turn (2,000 messages, memories)",
        milliseconds(reporter.timing("turn/prepare")), 5, "ms", floor);
    report.atMost("  the same with memory off", milliseconds(reporter.timing("turn/prepare_memory_off")), 5,
        "ms", floor);
    // Gives the memory service's pending work up to 5 s to finish before exit tears down the
    // static fixture.
    fixture().memory->waitForIdle(std::chrono::seconds(5));
    return report.allMet() ? 0 : 1;
}

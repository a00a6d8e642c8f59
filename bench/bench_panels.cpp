// The right panel's process monitor and workspace panel at realistic sizes.
//
// - A monitor refresh of a session of 10,000 runs with 20 KB outputs, from `reload` to the
//   landed list, beside a raw SQLite C-API read of the same 200 rows' columns on its own
//   connection (target: within 2x).
// - The longest GUI-thread stall (the largest gap of a 1 ms timer) over 20 refreshes of the
//   shown monitor while runs start and end, and over the workspace panel showing and reloading
//   a folder of 10,000 entries; each beside 16 ms (target: within 1x).
// The program exits with 1 when a target is missed.

#include "BenchMain.h"
#include "RatioReporter.h"
#include "ThreadCpuTime.h"
#include "app/AppViewModel.h"
#include "common/Id.h"
#include "connectors/WorkspaceManager.h"
#include "storage/DatabaseManager.h"
#include "support/PanelDoubles.h"
#include "ui/ChatViewFakes.h"
#include "ui/panels/ProcessMonitorView.h"
#include "ui/panels/ProcessMonitorViewModel.h"
#include "ui/panels/WorkspacePanelView.h"
#include "ui/panels/WorkspacePanelViewModel.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimeZone>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

namespace {

constexpr int kRuns = 10000;
constexpr int kEntries = 10000;
constexpr qsizetype kOutputBytes = 20 * 1024;
constexpr double kStallTargetMs = 16.0;
constexpr auto kNever = std::chrono::hours(1);

QString timeAt(int second)
{
    return QDateTime::fromSecsSinceEpoch(1767225600 + second, QTimeZone::utc()).toString(Qt::ISODate);
}

struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<DatabaseManager> manager;
    std::unique_ptr<AppViewModel> app;
    QString session;
    QString sandboxes;
    int nextRun = kRuns;
};

ProcessLog makeRun(const QString &session, const QString &agent, int index, ProcessStatus status)
{
    ProcessLog log;
    log.id = newId();
    log.sessionId = session;
    log.agentId = agent;
    log.command = QStringLiteral("/usr/local/bin/claude");
    log.args = {QStringLiteral("-p"), QStringLiteral("--output-format"), QStringLiteral("json")};
    log.status = status;
    log.startTime = timeAt(index);
    log.role = index % 7 == 3 ? QStringLiteral("reaction") : QStringLiteral("agent");
    if (status != ProcessStatus::running) {
        // 20 KB as stored (UTF-8).
        static const QString text = [] {
            QString made;
            while (made.toUtf8().size() < kOutputBytes)
                made += QStringLiteral("設計の懸念点と次の手順について述べます。");
            return made;
        }();
        const QString out = (log.role == QLatin1String("reaction") ? QStringLiteral("{\"reaction\": \"👍\"} ")
                                                                   : QStringLiteral("{\"result\": \""))
            + text;
        log.stdoutPreview = out;
        log.stderrPreview = index % 10 == 0 ? std::optional(QString(2048, QLatin1Char('e'))) : std::nullopt;
        log.endTime = timeAt(index + 5);
        log.exitCode = 0;
        log.executionMs = 4200;
        log.tokenEstimate = 512;
    }
    return log;
}

Fixture &fixture()
{
    static Fixture *f = [] {
        auto *made = new Fixture;
        made->manager = DatabaseManager::openOnDisk(made->dir.filePath(QStringLiteral("bench.db")));
        DatabaseManager &db = *made->manager;
        made->session = newId();
        db.db().transaction([&] {
            db.db().execute(QStringLiteral("INSERT INTO sessions (id, title) VALUES (?, 'bench')"),
                {SQLiteValue::text(made->session)});
            QStringList agents;
            for (int i = 0; i < 3; ++i) {
                Agent agent;
                agent.id = newId();
                agent.name = QStringLiteral("エージェント%1").arg(i);
                agent.connector = QStringLiteral("claude");
                agent.createdAt = timeAt(i);
                db.agents().insert(agent);
                db.db().execute(
                    QStringLiteral("INSERT INTO session_agents (session_id, agent_id) VALUES (?, ?)"),
                    {SQLiteValue::text(made->session), SQLiteValue::text(agent.id)});
                agents.append(agent.id);
            }
            for (int i = 0; i < kRuns; ++i)
                db.processLogs().insert(makeRun(made->session, agents.at(i % 3), i * 10,
                    i >= kRuns - 2 ? ProcessStatus::running : ProcessStatus::completed));
        });
        db.db().execute(QStringLiteral("ANALYZE"));
        made->app = std::make_unique<AppViewModel>(db);
        made->app->setSelectedSessionId(made->session);

        made->sandboxes = made->dir.filePath(QStringLiteral("sandboxes"));
        const QString workspace = made->sandboxes + QLatin1Char('/') + made->session;
        QDir().mkpath(workspace);
        for (int i = 0; i < kEntries; ++i) {
            QFile file(workspace + QStringLiteral("/ファイル%1.md").arg(i, 5, 10, QLatin1Char('0')));
            file.open(QIODevice::WriteOnly);
            file.write("# memo\n");
        }
        return made;
    }();
    return *f;
}

// The longest gap between ticks of a 1 ms timer on the GUI thread while it lives, and the GUI
// thread's own CPU time within its longest gap: the part of a stall that is our work rather
// than the scheduler's delay on a busy machine.
class StallMeter
{
public:
    StallMeter()
    {
        m_ticker.setInterval(1);
        m_ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_ticker, &QTimer::timeout, [this] { tick(); });
        reset();
        m_ticker.start();
    }
    void reset()
    {
        m_longest = 0;
        m_busiest = 0;
        m_sinceTick.start();
        m_lastCpu = threadCpuMs();
    }
    // The work since the last tick was the benchmark's own (setting up the next step): not counted.
    void skipGap()
    {
        m_sinceTick.restart();
        m_lastCpu = threadCpuMs();
    }
    double longest() const { return std::max(m_longest, m_sinceTick.nsecsElapsed() / 1e6); }
    double busiest() const { return std::max(m_busiest, threadCpuMs() - m_lastCpu); }

private:
    void tick()
    {
        m_longest = std::max(m_longest, m_sinceTick.nsecsElapsed() / 1e6);
        m_sinceTick.restart();
        const double cpu = threadCpuMs();
        m_busiest = std::max(m_busiest, cpu - m_lastCpu);
        m_lastCpu = cpu;
    }

    QTimer m_ticker;
    QElapsedTimer m_sinceTick;
    double m_longest = 0;
    double m_busiest = 0;
    double m_lastCpu = 0;
};

template<typename Done> void spinUntil(Done done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// The floor: the process monitor's two statements (ProcessLogRepository's list and counts), as
// they stand there, stepped through raw on a worker. Keep them equal to the repository's.
const char kListSql[] = "SELECT id, session_id, agent_id, message_id, command, args, status,\n"
                        "stdout_preview IS NOT NULL AND stdout_preview <> '' AS has_stdout,\n"
                        "stderr_preview IS NOT NULL AND stderr_preview <> '' AS has_stderr,\n"
                        "start_time, end_time, exit_code, token_estimate, execution_ms, role, "
                        "referenced_memory_ids\n"
                        "FROM process_logs WHERE session_id = ? ORDER BY start_time DESC, rowid DESC LIMIT ?";
const char kCountsSql[] = "SELECT (SELECT COUNT(*) FROM process_logs WHERE session_id = ?1) AS total, "
                          "(SELECT COUNT(*) FROM process_logs WHERE status = 'running' AND +session_id = ?1) "
                          "AS running";

// Steps through `sql` for the session, reading every column; returns what it read.
qint64 rawRead(sqlite3 *db, const char *sql, const QByteArray &session, bool limited)
{
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    sqlite3_bind_text(statement, 1, session.constData(), int(session.size()), SQLITE_TRANSIENT);
    if (limited)
        sqlite3_bind_int(statement, 2, ProcessMonitorViewModel::kMaxRuns);
    qint64 bytes = 0;
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            if (sqlite3_column_type(statement, column) == SQLITE_INTEGER) {
                bytes += sqlite3_column_int64(statement, column);
            } else {
                sqlite3_column_text(statement, column);
                bytes += sqlite3_column_bytes(statement, column);
            }
        }
    }
    sqlite3_finalize(statement);
    return bytes;
}

sqlite3 *rawConnection()
{
    sqlite3 *db = nullptr;
    sqlite3_open_v2(
        QFile::encodeName(fixture().manager->db().path()).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    return db;
}

// The monitor's list query, stepped through on its own connection: the target's baseline.
void monitorBaseline(benchmark::State &state)
{
    Fixture &f = fixture();
    sqlite3 *db = rawConnection();
    const QByteArray session = f.session.toUtf8();
    for (auto _ : state)
        benchmark::DoNotOptimize(rawRead(db, kListSql, session, true));
    sqlite3_close(db);
}

// A fairer floor: both of the monitor's statements read raw on a pool thread, awaited through
// the event loop as the monitor's own read is.
void monitorFloor(benchmark::State &state)
{
    Fixture &f = fixture();
    sqlite3 *db = rawConnection();
    const QByteArray session = f.session.toUtf8();
    for (auto _ : state) {
        QFutureWatcher<qint64> watcher;
        bool done = false;
        QObject::connect(&watcher, &QFutureWatcher<qint64>::finished, [&done] { done = true; });
        watcher.setFuture(QtConcurrent::run([db, session] {
            return rawRead(db, kListSql, session, true) + rawRead(db, kCountsSql, session, false);
        }));
        spinUntil([&] { return done; });
        benchmark::DoNotOptimize(watcher.result());
    }
    sqlite3_close(db);
}

void monitorRefresh(benchmark::State &state)
{
    Fixture &f = fixture();
    RecordingProcessLauncher launcher;
    ProcessMonitorViewModel model(*f.app, *f.manager, launcher, kNever);
    model.reload();
    spinUntil([&] { return !model.isRefreshing(); });
    for (auto _ : state) {
        model.reload();
        spinUntil([&] { return !model.isRefreshing(); });
    }
    state.counters["rows"] = double(model.runs().size());
    state.counters["total"] = double(model.counts().total);
}

// What any first window pays once (the CJK fallback font, the style, the bundled symbols), so
// that the figures below are the panels' own.
void warmUp()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Fixture &f = fixture();
    RecordingProcessLauncher launcher;
    ProcessMonitorView monitor(new ProcessMonitorViewModel(*f.app, *f.manager, launcher, kNever));
    monitor.resize(320, 800);
    monitor.show();
    spinUntil([&] { return monitor.viewModel().hasLoaded(); });
    spinUntil([&] { return monitor.rows().size() == monitor.viewModel().runs().size(); });
    WorkspaceManager workspace(f.sandboxes);
    RecordingFileOpener opener;
    ScriptedDirectoryPicker picker;
    WorkspacePanelView panel(
        new WorkspacePanelViewModel(*f.app, *f.manager, workspace, opener, kNever), picker);
    panel.resize(320, 800);
    panel.show();
    spinUntil([&] { return panel.viewModel().hasLoaded(); });
    QCoreApplication::processEvents();
    QThreadPool::globalInstance()->waitForDone();
}

// 20 refreshes of the shown monitor, with a run starting and one ending between them and two
// rows open in debug mode.
void monitorStall(benchmark::State &state)
{
    Fixture &f = fixture();
    f.manager->settings().set(QStringLiteral("debug.processMonitor"), QStringLiteral("true"));
    RecordingProcessLauncher launcher;
    double worst = 0;
    double worstBusy = 0;
    double first = 0;
    double firstBusy = 0;
    warmUp();
    for (auto _ : state) {
        state.PauseTiming();
        StallMeter meter;
        ProcessMonitorView view(new ProcessMonitorViewModel(*f.app, *f.manager, launcher, kNever));
        view.resize(320, 800);
        view.show();
        ProcessMonitorViewModel &model = view.viewModel();
        spinUntil([&] { return model.hasLoaded(); });
        spinUntil([&] { return view.rows().size() == model.runs().size(); });
        first = std::max(first, meter.longest());
        firstBusy = std::max(firstBusy, meter.busiest());
        for (int row : {150, 199})
            model.toggleExpanded(model.runs().at(row).log().id);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        meter.reset();
        for (int refresh = 0; refresh < 20; ++refresh) {
            state.PauseTiming();
            ProcessLog started = makeRun(
                f.session, model.runs().first().log().agentId, 10 * f.nextRun++, ProcessStatus::running);
            f.manager->processLogs().insert(started);
            ProcessLog ended = model.runs().at(model.runs().size() - 3).log();
            ended.status = ProcessStatus::completed;
            ended.endTime = timeAt(10 * f.nextRun);
            f.manager->processLogs().finishRunning(ended);
            meter.skipGap();
            state.ResumeTiming();
            model.reload();
            spinUntil([&] { return !model.isRefreshing(); });
        }
        worst = std::max(worst, meter.longest());
        worstBusy = std::max(worstBusy, meter.busiest());
    }
    state.counters["max_stall_ms"] = worst;
    state.counters["max_busy_ms"] = worstBusy;
    state.counters["first_show_stall_ms"] = first;
    state.counters["first_show_busy_ms"] = firstBusy;
    f.manager->settings().set(QStringLiteral("debug.processMonitor"), QStringLiteral("false"));
}

// The workspace panel shown over 10,000 entries, then five reloads.
void workspaceStall(benchmark::State &state)
{
    Fixture &f = fixture();
    WorkspaceManager workspace(f.sandboxes);
    RecordingFileOpener opener;
    ScriptedDirectoryPicker picker;
    double worst = 0;
    double worstBusy = 0;
    warmUp();
    for (auto _ : state) {
        StallMeter meter;
        WorkspacePanelView view(
            new WorkspacePanelViewModel(*f.app, *f.manager, workspace, opener, kNever), picker);
        view.resize(320, 800);
        view.show();
        WorkspacePanelViewModel &model = view.viewModel();
        spinUntil([&] { return model.hasLoaded(); });
        for (int reload = 0; reload < 5; ++reload) {
            model.refreshFiles();
            spinUntil([&] { return !model.isRefreshing(); });
        }
        worst = std::max(worst, meter.longest());
        worstBusy = std::max(worstBusy, meter.busiest());
        benchmark::DoNotOptimize(model.files().size());
        state.PauseTiming();
        QThreadPool::globalInstance()->waitForDone();
        state.ResumeTiming();
    }
    state.counters["max_stall_ms"] = worst;
    state.counters["max_busy_ms"] = worstBusy;
}

} // namespace

BENCHMARK(monitorBaseline)
    ->Name("panels/monitor_baseline")
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(monitorFloor)
    ->Name("panels/monitor_floor")
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(monitorRefresh)
    ->Name("panels/monitor_refresh")
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(monitorStall)->Name("panels/monitor_stall")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(workspaceStall)->Name("panels/workspace_stall")->Unit(benchmark::kMillisecond)->Iterations(3);

QtMessageHandler defaultHandler = nullptr;

// The offscreen platform says on every window that it cannot pass size hints on: not ours.
void dropPlatformNoise(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    defaultHandler(type, context, message);
}

int main(int argc, char **argv)
{
    defaultHandler = qInstallMessageHandler(dropPlatformNoise);
    BenchMain::drawOffscreenByDefault();
    QApplication app(argc, argv);
    if (!BenchMain::initialize(argc, argv))
        return 1;
    fixture();
    RatioReporter reporter(
        {{"monitor refresh, 10,000 runs", "panels/monitor_refresh", "panels/monitor_baseline", 2.0},
            {"  floor: both reads raw on a worker", "panels/monitor_floor", "panels/monitor_baseline", 0},
            {"  refresh against that floor", "panels/monitor_refresh", "panels/monitor_floor", 0}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    bool met = reporter.printRatios();
    // The stalls: the longest gap (wall) beside 16 ms, judged against the target, and beside it
    // the GUI thread's own CPU time within its longest gap, also over 16 ms: the part of a stall
    // that is our work rather than the scheduler's delay on a busy machine.
    for (const auto &[label, function] :
        {std::pair {"stall, 20 monitor refreshes (ms)", "panels/monitor_stall"},
            std::pair {"stall, workspace of 10,000 (ms)", "panels/workspace_stall"}}) {
        const double stall = reporter.counter(function, "max_stall_ms");
        const double busy = reporter.counter(function, "max_busy_ms");
        const bool ok = stall >= 0 && stall <= kStallTargetMs;
        met = met && ok;
        std::printf("%-38s %14.1f %14.1f %7.2fx %7.2fx %7.1fx %s\n", label, stall, kStallTargetMs,
            stall / kStallTargetMs, busy / kStallTargetMs, 1.0, ok ? "ok" : "MISSED");
    }
    // A diagnostic, no target: the monitor's first show, which builds its rows.
    const double firstShow = reporter.counter("panels/monitor_stall", "first_show_stall_ms");
    const double firstBusy = reporter.counter("panels/monitor_stall", "first_show_busy_ms");
    std::printf("%-38s %14.1f %14.1f %7.2fx %7.2fx %8s\n", "  monitor's first show (ms)", firstShow,
        kStallTargetMs, firstShow / kStallTargetMs, firstBusy / kStallTargetMs, "-");
    return met ? 0 : 1;
}

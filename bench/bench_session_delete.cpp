// Deleting a session of 5,000 messages (with reactions, attachments, process logs and agent
// memories) from a database of 100,000 messages through SessionRepository::remove, beside a
// floor measured in the same run on an identical copy of the file: that session's messages
// deleted with one statement and foreign keys off, so no cascade or SET NULL runs.
//
// Target: the deletion within 3x its floor. The program exits with 1 when it is missed.

#include "BenchMain.h"
#include "RatioReporter.h"
#include "storage/DatabaseManager.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <memory>
#include <sqlite3.h>
#include <stdexcept>

namespace {

// The sessions are named S00 to S19, so kTargetSession is the eighth one; the floor's statement
// spells 'S07' out, so the two must change together.
constexpr int kSessions = 20;
constexpr int kMessagesPerSession = 5000; // 100,000 messages in all
const QString kTargetSession = QStringLiteral("S07");

// The temporary folder keeps the template database and each benchmark's working copy, and deletes
// both when the process ends.
struct Fixture
{
    QTemporaryDir dir;
    QString templatePath;
};

// Every session gets the same shape: alternating user and agent messages, a reaction on every
// third message, an attachment on every twentieth, a process log for every agent message and
// a memory triggered by every tenth.
void fill(Fixture &f)
{
    // An invalid QTemporaryDir gives no usable path, so filling stops here rather than writing
    // elsewhere.
    if (!f.dir.isValid())
        throw std::runtime_error("no temporary folder");
    f.templatePath = f.dir.filePath(QStringLiteral("template.db"));
    auto manager = DatabaseManager::openOnDisk(f.templatePath);
    SQLiteDatabase &db = manager->db();
    // One transaction around all twenty sessions, so the rows go in with one commit instead of one
    // per statement.
    db.transaction([&] {
        db.execute(
            QStringLiteral("INSERT INTO agents (id, name, connector) VALUES "
                           "('A0', 'Aki', 'claude'), ('A1', 'Ben', 'codex'), ('A2', 'Cho', 'gemini')"));
        for (int s = 0; s < kSessions; ++s) {
            // session[0] is the id (S00, S01, …) and session[1] the message count; the recursive
            // statement below reads them as ?1 and ?2.
            const SQLiteParams session {
                SQLiteValue::text(QStringLiteral("S%1").arg(s, 2, 10, QLatin1Char('0'))),
                SQLiteValue::integer(kMessagesPerSession)};
            db.execute(
                QStringLiteral("INSERT INTO sessions (id, title) VALUES (?, 'session')"), {session[0]});
            db.execute(QStringLiteral("INSERT INTO session_agents (session_id, agent_id) "
                                      "SELECT ?, id FROM agents"),
                {session[0]});
            // n counts 0 to 4999, giving ids such as S07-M12; odd i are agent messages, with agent
            // A0, A1 or A2 picked by i % 3.
            db.execute(QStringLiteral(
                           "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?2) "
                           "INSERT INTO messages (id, session_id, role, agent_id, content, created_at) "
                           "SELECT ?1 || '-M' || i, ?1, CASE i % 2 WHEN 0 THEN 'user' ELSE 'agent' END, "
                           "CASE i % 2 WHEN 0 THEN NULL ELSE 'A' || (i % 3) END, "
                           "'message ' || i || ' about the design review and the next steps', "
                           "strftime('%Y-%m-%dT%H:%M:%SZ', '2026-01-01', '+' || i || ' seconds') FROM n"),
                session);
            // The rowid filters here and below run on the table-wide rowid, which keeps counting
            // across sessions, not on the per-session i.
            db.execute(QStringLiteral("INSERT INTO reactions (id, message_id, agent_id, emoji) "
                                      "SELECT id || '-R', id, 'A1', 'x' FROM messages "
                                      "WHERE session_id = ?1 AND rowid % 3 = 0"),
                {session[0]});
            db.execute(
                QStringLiteral("INSERT INTO message_attachments (id, message_id, file_name, file_path) "
                               "SELECT id || '-F', id, 'a.png', '/tmp/a.png' FROM messages "
                               "WHERE session_id = ?1 AND rowid % 20 = 0"),
                {session[0]});
            // One log per message with an agent, so 2,500 per session.
            db.execute(QStringLiteral(
                           "INSERT INTO process_logs (id, session_id, agent_id, message_id, command, status) "
                           "SELECT id || '-P', session_id, agent_id, id, 'claude', 'completed' "
                           "FROM messages WHERE session_id = ?1 AND agent_id IS NOT NULL"),
                {session[0]});
            db.execute(
                QStringLiteral("INSERT INTO agent_memories (id, agent_id, session_id, category, content, "
                               "trigger_message_id) SELECT id || '-K', 'A2', session_id, 'preference', "
                               "'likes tea', id FROM messages WHERE session_id = ?1 AND rowid % 10 = 0"),
                {session[0]});
        }
    });
    // Run after the commit so the copies start with planner statistics over the full data.
    db.execute(QStringLiteral("ANALYZE"));
}

Fixture &fixture()
{
    static Fixture instance;
    // The comma expression makes fill run once, on the first call, inside a static initialiser.
    static const bool filled = (fill(instance), true);
    Q_UNUSED(filled);
    return instance;
}

// Every iteration of both benchmarks reuses copy.db, so each starts from the untouched template.
QString freshCopy()
{
    const QString path = fixture().dir.filePath(QStringLiteral("copy.db"));
    // QFile::copy does not overwrite an existing file, and leftover -wal and -shm files from the
    // previous copy would be read along with the new one.
    QFile::remove(path);
    QFile::remove(path + QStringLiteral("-wal"));
    QFile::remove(path + QStringLiteral("-shm"));
    if (!QFile::copy(fixture().templatePath, path))
        throw std::runtime_error("cannot copy the database");
    return path;
}

void deleteThroughRepository(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        // Copying and opening are outside the timing, so only remove is measured.
        auto manager = DatabaseManager::openOnDisk(freshCopy());
        state.ResumeTiming();
        manager->sessions().remove(kTargetSession);
        state.PauseTiming();
        // A session still present marks the run as failed instead of reporting a deletion that
        // never happened.
        if (manager->sessions().getSession(kTargetSession))
            state.SkipWithError("the session is still there");
        // Closing happens while paused, so its cost is not counted against the repository.
        manager.reset();
        state.ResumeTiming();
    }
}

void deleteFloor(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        const QByteArray path = freshCopy().toUtf8();
        sqlite3 *db = nullptr;
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
        // With foreign keys off, deleting messages leaves reactions, attachments, logs and
        // memories untouched: the bare cost of removing 5,000 rows.
        sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "PRAGMA foreign_keys = OFF", nullptr, nullptr, nullptr);
        sqlite3_stmt *statement = nullptr;
        // Preparing the statement is also untimed; only the single sqlite3_step is measured.
        sqlite3_prepare_v2(db, "DELETE FROM messages WHERE session_id = 'S07'", -1, &statement, nullptr);
        state.ResumeTiming();
        const int rc = sqlite3_step(statement);
        state.PauseTiming();
        // Any other change count means the floor measured a different amount of work, so the run
        // is marked as failed.
        if (rc != SQLITE_DONE || sqlite3_changes(db) != kMessagesPerSession)
            state.SkipWithError("the floor did not delete the messages");
        sqlite3_finalize(statement);
        sqlite3_close(db);
        state.ResumeTiming();
    }
}

} // namespace

// Three iterations and three repetitions give each side nine fresh copies.
BENCHMARK(deleteFloor)
    ->Name("delete_session/floor")
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);
BENCHMARK(deleteThroughRepository)
    ->Name("delete_session/repository")
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(3)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    if (!BenchMain::initialize(argc, argv))
        return 1;
    fixture(); // build the data set before any timing starts
    // The deletion passes when its time is at most 3.0 times the floor's.
    RatioReporter reporter(
        {{"delete 5,000 of 100,000 messages", "delete_session/repository", "delete_session/floor", 3.0}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // printRatios tells whether the target was met, which becomes the exit code.
    return reporter.printRatios() ? 0 : 1;
}

/*
 * Tests ProcessLogRepository on an on-disk database inside a temporary app environment, rebuilt
 * for every test function by init() and torn down by cleanup(). init() seeds two sessions, one
 * agent and one message for logs to point at. The tests cover the JSON encoding of args and memory
 * ids, the fields that update keeps from insert, ordering by start time, the bounded summary list
 * and its counts, the guarded cancel and finish transitions, and how odd stored rows decode.
 */
#include "storage/DatabaseManager.h"
#include "storage/ProcessLogRepository.h"
#include "support/TempAppEnvironment.h"

#include <QDateTime>
#include <QDir>
#include <QTest>

namespace {

// Builds a running run for S1 and A1. The second argument mixes Japanese text and double quotes,
// so the JSON args column must escape and keep them.
ProcessLog runningLog(const QString &id, const QString &startTime)
{
    ProcessLog log;
    log.id = id;
    log.sessionId = QStringLiteral("S1");
    log.agentId = QStringLiteral("A1");
    log.command = QStringLiteral("/usr/bin/claude");
    log.args = {QStringLiteral("-p"), QStringLiteral("こんにちは \"quoted\"")};
    log.status = ProcessStatus::running;
    log.startTime = startTime;
    return log;
}

} // namespace

class TestProcessLogRepository : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempAppEnvironment> m_env;
    std::unique_ptr<DatabaseManager> m_manager;
    // Both accessors go through m_manager, so they are only valid between init() and cleanup().
    ProcessLogRepository &repo() const { return m_manager->processLogs(); }
    SQLiteDatabase &db() const { return m_manager->db(); }

private Q_SLOTS:
    void init()
    {
        m_env = std::make_unique<TempAppEnvironment>();
        QVERIFY(QDir().mkpath(m_env->appDataFolder()));
        // The data folder is created first, then the database is opened as a file inside it.
        m_manager = DatabaseManager::openOnDisk(m_env->appDataFolder() + QStringLiteral("/Colloquin.db"));
        // Rows the logs refer to: sessions S1 and S2, agent A1 and message M1.
        db().execute(QStringLiteral("INSERT INTO sessions (id, title) VALUES ('S1', 't'), ('S2', 't')"));
        db().execute(QStringLiteral("INSERT INTO agents (id, name, connector) VALUES ('A1', 'a', 'claude')"));
        db().execute(QStringLiteral(
            "INSERT INTO messages (id, session_id, role, content) VALUES ('M1', 'S1', 'agent', 'x')"));
    }
    void cleanup()
    {
        // The manager is released before the environment it was opened in.
        m_manager.reset();
        m_env.reset();
    }

    void insertUpdateAndFetch()
    {
        ProcessLog later = runningLog(QStringLiteral("L2"), QStringLiteral("2026-03-01T10:00:05Z"));
        later.referencedMemoryIds = QStringList {QStringLiteral("m1"), QStringLiteral("m2")};
        // L2 starts later but is inserted first, so the fetch must sort by start time.
        repo().insert(later);
        repo().insert(runningLog(QStringLiteral("L1"), QStringLiteral("2026-03-01T10:00:00Z")));

        ProcessLog finished = later;
        finished.status = ProcessStatus::completed;
        finished.stdoutPreview = QStringLiteral("reply");
        finished.stderrPreview = QString();
        finished.endTime = QStringLiteral("2026-03-01T10:00:09Z");
        finished.exitCode = 0;
        finished.tokenEstimate = 12;
        finished.executionMs = 4000;
        finished.messageId = QStringLiteral("M1");
        finished.role = QStringLiteral("facilitator");
        // Clearing the memory id list is one of the fields update must write.
        finished.referencedMemoryIds = QStringList();
        // Fields fixed at insert must stay as they were.
        finished.command = QStringLiteral("changed");
        finished.args = {};
        repo().update(finished);

        const QList<ProcessLog> logs = repo().fetchForSession(QStringLiteral("S1"));
        QCOMPARE(logs.size(), 2);
        QCOMPARE(logs.at(0).id, QStringLiteral("L1")); // oldest start first
        QCOMPARE(logs.at(0).referencedMemoryIds, std::optional(QStringList())); // stored "null"
        ProcessLog expected = finished;
        // The expected row keeps command and args from insert and takes every other field from the
        // update.
        expected.command = later.command;
        expected.args = later.args;
        QCOMPARE(logs.at(1), expected);

        QVERIFY(repo().fetchForSession(QStringLiteral("S2")).isEmpty());
        repo().update(runningLog(QStringLiteral("nope"), QString())); // no row: nothing happens
    }

    void latestForMessageTakesTheNewestRun()
    {
        ProcessLog first = runningLog(QStringLiteral("L1"), QStringLiteral("2026-03-01T10:00:00Z"));
        first.messageId = QStringLiteral("M1");
        ProcessLog retry = runningLog(QStringLiteral("L2"), QStringLiteral("2026-03-01T10:05:00Z"));
        retry.messageId = QStringLiteral("M1");
        ProcessLog other = runningLog(QStringLiteral("L3"), QStringLiteral("2026-03-01T11:00:00Z"));
        // The retry is inserted before the first run, so latestForMessage must choose by start
        // time, not by insertion order.
        repo().insert(retry);
        repo().insert(first);
        repo().insert(other);

        const std::optional<ProcessLog> latest = repo().latestForMessage(QStringLiteral("M1"));
        QVERIFY(latest);
        QCOMPARE(latest->id, QStringLiteral("L2"));
        QCOMPARE(latest->args, retry.args);
        QVERIFY(!repo().latestForMessage(QStringLiteral("M2")));
        // An id full of quotes and SQL words is matched as a plain value and finds nothing.
        QVERIFY(!repo().latestForMessage(QStringLiteral("' OR 1=1 --")));
    }

    void storesMemoryIdsAsJson()
    {
        repo().insert(runningLog(QStringLiteral("L1"), QStringLiteral("2026-03-01T10:00:00Z")));
        ProcessLog withList = runningLog(QStringLiteral("L2"), QStringLiteral("2026-03-01T10:00:01Z"));
        withList.referencedMemoryIds = QStringList();
        repo().insert(withList);
        const auto stored
            = db().query(QStringLiteral("SELECT referenced_memory_ids, args FROM process_logs ORDER BY id"));
        // A log with no memory ids is stored as the JSON text null, and an empty list as [].
        QCOMPARE(Row::text(stored.at(0), QStringLiteral("referenced_memory_ids")), QStringLiteral("null"));
        QCOMPARE(Row::text(stored.at(1), QStringLiteral("referenced_memory_ids")), QStringLiteral("[]"));
        // Args are stored as a JSON array of strings: the inner quotes are escaped and the
        // Japanese text is kept as is.
        QCOMPARE(Row::text(stored.at(0), QStringLiteral("args")),
            QStringLiteral("[\"-p\",\"こんにちは \\\"quoted\\\"\"]"));
    }

    void decodesOddRows_data()
    {
        QTest::addColumn<QString>("columns");
        QTest::addColumn<QString>("values");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("hasExitCode");
        QTest::addColumn<int>("argCount");

        // Each row's values go straight into the SQL. The expected fields show the fallbacks: a
        // NULL role reads as agent, a non-numeric exit_code reads as no exit code, and args that
        // are invalid JSON, NULL, or hold a non-string element all read as an empty list.
        QTest::newRow("null role, text exit code, invalid args") << "role, exit_code, args"
                                                                 << "NULL, 'zero', '[not json'"
                                                                 << "completed"
                                                                 << "agent" << false << 0;
        QTest::newRow("null args and memory ids") << "args, referenced_memory_ids"
                                                  << "NULL, NULL"
                                                  << "completed"
                                                  << "agent" << false << 0;
        QTest::newRow("args with a non-string element") << "args, exit_code"
                                                        << "'[\"a\", 1]', 3"
                                                        << "completed"
                                                        << "agent" << true << 0;
        QTest::newRow("valid") << "args, role"
                               << "'[\"a\",\"b\"]', 'reaction'"
                               << "completed"
                               << "reaction" << false << 2;
    }
    void decodesOddRows()
    {
        QFETCH(QString, columns);
        QFETCH(QString, values);
        QFETCH(QString, status);
        QFETCH(QString, role);
        QFETCH(bool, hasExitCode);
        QFETCH(int, argCount);
        db().execute(
            QStringLiteral("INSERT INTO process_logs (id, session_id, agent_id, command, status, %1) "
                           "VALUES ('X', 'S1', 'A1', 'c', '%2', %3)")
                .arg(columns, status, values));
        // value(0) yields a default ProcessLog if the fetch returned nothing.
        const ProcessLog log = repo().fetchForSession(QStringLiteral("S1")).value(0);
        QCOMPARE(rawValue(log.status), status);
        QCOMPARE(log.role, role);
        QCOMPARE(log.exitCode.has_value(), hasExitCode);
        QCOMPARE(log.args.size(), argCount);
        // Memory ids are not given or NULL in every row, and each case reads back as an empty
        // list, not as absent.
        QCOMPARE(log.referencedMemoryIds, std::optional(QStringList()));
    }

    // The monitor's list: the newest runs only, shown oldest first, without their outputs;
    // the counts cover the whole session.
    void recentRunsAreBoundedAndCountsCoverTheSession()
    {
        // Five runs, L0 to L4, one second apart. The even ones are completed: L0 with an empty
        // stdout, L2 with out 2, and L4 with out 4 and stderr err.
        for (int i = 0; i < 5; ++i) {
            ProcessLog log
                = runningLog(QStringLiteral("L%1").arg(i), QStringLiteral("2026-03-01T10:00:0%1Z").arg(i));
            if (i % 2 == 0) {
                log.status = ProcessStatus::completed;
                log.stdoutPreview = i == 0 ? QString() : QStringLiteral("out %1").arg(i);
                log.stderrPreview = i == 4 ? std::optional<QString>(QStringLiteral("err")) : std::nullopt;
            }
            repo().insert(log);
        }
        ProcessLog elsewhere = runningLog(QStringLiteral("X"), QStringLiteral("2026-03-01T11:00:00Z"));
        elsewhere.sessionId = QStringLiteral("S2");
        repo().insert(elsewhere);

        // Limit 3 keeps the newest three, L2 to L4, listed oldest first.
        const QList<ProcessLogSummary> recent = repo().fetchRecentForSession(QStringLiteral("S1"), 3);
        QStringList ids;
        for (const ProcessLogSummary &summary : recent)
            ids << summary.log.id;
        QCOMPARE(ids, (QStringList {"L2", "L3", "L4"}));
        // Summaries carry no output text, only the has-flags, but they keep the args.
        QVERIFY(!recent.at(2).log.stdoutPreview && !recent.at(2).log.stderrPreview);
        QCOMPARE(recent.at(2).log.args, runningLog(QString(), QString()).args);
        QCOMPARE(recent.at(0).hasStdout, true);
        QCOMPARE(recent.at(0).hasStderr, false);
        QCOMPARE(recent.at(1).hasStdout, false); // running, nothing captured yet
        QCOMPARE(recent.at(2).hasStderr, true);
        // With limit 10 the first summary is L0, and its empty stdout counts as no stdout.
        QCOMPARE(repo().fetchRecentForSession(QStringLiteral("S1"), 10).first().hasStdout, false); // ""

        // Counts cover all five S1 runs, not just the three listed, and ignore S2's run. An
        // unknown session gives zeros.
        QCOMPARE(repo().countsForSession(QStringLiteral("S1")), (ProcessLogCounts {5, 2}));
        QCOMPARE(repo().countsForSession(QStringLiteral("none")), (ProcessLogCounts {0, 0}));

        // Outputs are fetched separately by id, and an unknown id gives no value.
        const std::optional<ProcessLogOutputs> outputs = repo().fetchOutputs(QStringLiteral("L4"));
        QVERIFY(outputs);
        QCOMPARE(outputs->stdoutPreview, std::optional(QStringLiteral("out 4")));
        QCOMPARE(outputs->stderrPreview, std::optional(QStringLiteral("err")));
        QVERIFY(!repo().fetchOutputs(QStringLiteral("none")));
    }

    // Only a run still marked running becomes cancelled; the runner's closing update, which is
    // guarded the same way, then leaves it so.
    void forceKillMarksOnlyARunningRun()
    {
        repo().insert(runningLog(QStringLiteral("R"), QStringLiteral("2026-03-01T10:00:00Z")));
        ProcessLog done = runningLog(QStringLiteral("D"), QStringLiteral("2026-03-01T10:00:01Z"));
        done.status = ProcessStatus::completed;
        done.endTime = QStringLiteral("2026-03-01T10:00:09Z");
        repo().insert(done);

        // Only R, which is still running, gets cancelled. D is completed, and a second cancel on R
        // finds it no longer running.
        QVERIFY(repo().markCancelledIfRunning(QStringLiteral("R")));
        QVERIFY(!repo().markCancelledIfRunning(QStringLiteral("D")));
        QVERIFY(!repo().markCancelledIfRunning(QStringLiteral("R")));
        const QList<ProcessLog> logs = repo().fetchForSession(QStringLiteral("S1"));
        QCOMPARE(logs.at(0).status, ProcessStatus::cancelled);
        // The cancel stamps endTime in the yyyy-MM-dd HH:mm:ss form, unlike the ISO times these
        // tests insert.
        QVERIFY(QDateTime::fromString(*logs.at(0).endTime, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid());
        QCOMPARE(logs.at(1).status, ProcessStatus::completed);
        QCOMPARE(logs.at(1).endTime, done.endTime);

        ProcessLog closing = logs.at(0);
        closing.status = ProcessStatus::completed;
        // finishRunning refuses a run that is no longer running, so the cancelled status stands.
        QVERIFY(!repo().finishRunning(closing));
        QCOMPARE(repo().fetchForSession(QStringLiteral("S1")).at(0).status, ProcessStatus::cancelled);
    }

    // The table only accepts the four statuses; a row read without one is a failed run.
    void unknownStatusReadsAsFailed()
    {
        // An empty row has no status, so it reads as failed.
        QCOMPARE(ProcessLogRepository::fromRow({}).status, ProcessStatus::failed);
        // Status matching is case-sensitive: Running is not running.
        QCOMPARE(ProcessLogRepository::fromRow(
                     {{QStringLiteral("status"), SQLiteValue::text(QStringLiteral("Running"))}})
                     .status,
            ProcessStatus::failed);
        QCOMPARE(ProcessLogRepository::fromRow(
                     {{QStringLiteral("status"), SQLiteValue::text(QStringLiteral("cancelled"))}})
                     .status,
            ProcessStatus::cancelled);
    }
};

// Runs the test class under a console application object, with no GUI.
QTEST_GUILESS_MAIN(TestProcessLogRepository)
#include "tst_ProcessLogRepository.moc"

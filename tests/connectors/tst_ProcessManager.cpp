/*
 * Tests ProcessManager, which spawns tools as child processes, streams their output, stops them
 * and reports each run as a ProcessResult. Most cases run small fixture scripts through spawn
 * inside runTask. They then check the result, the live output pieces handed to the callbacks, and
 * the process ids the scripts write to files. Stop cases call cancel, cancelAll, cancelMatching or
 * stopAll, either from an output callback or after the children print ready. LogRecorder and
 * QTest::ignoreMessage watch the manager's log category, and childEnvironment and the capture
 * limits are checked directly.
 */
#include "connectors/ProcessError.h"
#include "connectors/ProcessManager.h"
#include "support/ProcessProbe.h"
#include "support/RunTask.h"
#include "support/TempAppEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <vector>

using namespace std::chrono_literals;
using ProcessProbe::processAlive;
using ProcessProbe::readPids;

namespace {

QString tool(const char *name)
{
    // The fixtures folder is a compile-time string literal, so it joins the "/tools/" literal by
    // plain literal concatenation.
    return QStringLiteral(COLLOQUIN_FIXTURES_DIR "/tools/") + QLatin1String(name);
}

// Records the process manager's log lines while it lives; every message still reaches the
// handler before it (QtTest's, which checks the ignored ones).
class LogRecorder
{
public:
    LogRecorder()
    {
        // A message handler is a plain function pointer with no context, so the recorder publishes
        // its list through static members; only one recorder can record at a time.
        s_lines = &m_lines;
        s_previous = qInstallMessageHandler(&LogRecorder::handle);
    }
    ~LogRecorder()
    {
        // Puts back the handler that was installed before this one and stops recording.
        qInstallMessageHandler(s_previous);
        s_lines = nullptr;
    }
    const QStringList &lines() const { return m_lines; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        // Only the manager's category is kept, but every message is forwarded, so
        // QTest::ignoreMessage still sees the ones it expects.
        if (s_lines && qstrcmp(context.category, "colloquin.ProcessManager") == 0)
            s_lines->append(message);
        s_previous(type, context, message);
    }

    QStringList m_lines;
    static inline QStringList *s_lines = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
};

// When a run ended, on the test's clock, and how.
struct Ended
{
    int exitCode = 0;
    // Nanoseconds on the test's QElapsedTimer at the moment the awaiting coroutine resumed.
    qint64 atNsecs = 0;
};

QCoro::Task<Ended> endOf(QCoro::Task<ProcessResult> run, const QElapsedTimer *clock)
{
    // The time is read only after the run's result arrives, so it can be later than the real exit
    // but never earlier.
    const ProcessResult result = co_await std::move(run);
    co_return Ended {result.exitCode, clock->nsecsElapsed()};
}

struct Collected
{
    QStringList stdoutPieces;
    QStringList stderrPieces;
};

} // namespace

class TestProcessManager : public QObject
{
    Q_OBJECT

private:
    // Provides the temporary root and runtime folder used for pid files and run folders; it lives
    // as long as the test object.
    TempAppEnvironment m_env;

private Q_SLOTS:
    void environmentIsCleanedAndExtended_data()
    {
        QTest::addColumn<QStringList>("inherited");
        QTest::addColumn<QStringList>("overrides");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("expected"); // NAME=value entries that must be present
        QTest::addColumn<QStringList>("absent");

        const QString home = QStringLiteral("/home/u");
        // These directories are appended after any inherited or overriding PATH; the home-relative
        // ones follow from the /home/u passed as home in the call below.
        const QString fixed
            = QStringLiteral("/usr/local/bin:/home/u/.local/bin:/home/u/.npm-global/bin:"
                             "/home/u/.cargo/bin:/home/u/.bun/bin:/home/u/.volta/bin:/snap/bin");
        QTest::newRow("session names removed, TERM dumb")
            << QStringList {"XPC_SERVICE_NAME=x", "TERM=xterm-256color", "KEEP=1"} << QStringList {}
            << "/usr/bin/claude" << QStringList {"TERM=dumb", "KEEP=1"} << QStringList {"XPC_SERVICE_NAME"};
        // An explicit TERM override replaces the forced dumb value.
        QTest::newRow("override wins over dumb")
            << QStringList {"TERM=xterm"} << QStringList {"TERM=vt100", "CODEX_HOME=/h/.codex"}
            << "/usr/bin/codex" << QStringList {"TERM=vt100", "CODEX_HOME=/h/.codex"} << QStringList {};
        // Here the command's folder is already one of the added directories, so it is not appended
        // a second time at the end.
        QTest::newRow("path extended once each")
            << QStringList {"PATH=/usr/bin:/bin"} << QStringList {} << "/opt/homebrew/bin/claude"
            << QStringList {"PATH=/usr/bin:/bin:/opt/homebrew/bin:" + fixed} << QStringList {};
        // An overriding PATH replaces the inherited one as the start, the same directories follow,
        // and the command's folder /tools/x goes last.
        QTest::newRow("override path is the start")
            << QStringList {"PATH=/usr/bin:/bin"} << QStringList {"PATH=/custom:/usr/bin"}
            << "/tools/x/gemini"
            << QStringList {"PATH=/custom:/usr/bin:/opt/homebrew/bin:" + fixed + ":/tools/x"}
            << QStringList {};
        // With no PATH at all, /usr/bin is placed after the first fixed entry. The value is the
        // first added directory, then /usr/local/bin, /usr/bin, the rest of the fixed list and
        // finally the command's folder.
        QTest::newRow("no path at all") << QStringList {} << QStringList {} << "/tools/x/gemini"
                                        << QStringList {"PATH=/opt/homebrew/bin:" + fixed.section(':', 0, 0)
                                               + ":/usr/bin:" + fixed.section(':', 1) + ":/tools/x"}
                                        << QStringList {};
        Q_UNUSED(home)
    }
    void environmentIsCleanedAndExtended()
    {
        QFETCH(QStringList, inherited);
        QFETCH(QStringList, overrides);
        QFETCH(QString, command);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, absent);

        QProcessEnvironment base;
        // Splitting only at the first '=' keeps any '=' inside a value.
        for (const QString &entry : inherited)
            base.insert(entry.section('=', 0, 0), entry.section('=', 1));
        // Left empty when a row has no overrides, so the call receives no override set at all
        // instead of an empty one.
        std::optional<ProcessManager::Environment> extra;
        if (!overrides.isEmpty()) {
            extra.emplace();
            for (const QString &entry : overrides)
                extra->insert(entry.section('=', 0, 0), entry.section('=', 1));
        }
        const QProcessEnvironment result
            = ProcessManager::childEnvironment(base, command, extra, QStringLiteral("/home/u"));
        for (const QString &entry : expected)
            QCOMPARE(entry.section('=', 0, 0) + "=" + result.value(entry.section('=', 0, 0)), entry);
        for (const QString &name : absent)
            QVERIFY(!result.contains(name));
    }

    void childSeesItsEnvironmentAndFolder()
    {
        ProcessManager manager;
        const QString folder = m_env.root();
        // Run ids are the callers' texts; one holding "%1" is logged as it is.
        QTest::ignoreMessage(QtInfoMsg,
            QRegularExpression(QStringLiteral("^Process env %1 started: .*/print-env\\.sh \\(PID \\d+\\)$")));
        // The folder is checked below as the child's CWD and the extra variable as part of its
        // environment. The value holding a space and $HOME must arrive exactly as written, not
        // expanded.
        const ProcessResult result = runTask(manager.spawn(QStringLiteral("env %1"), tool("print-env.sh"), {},
            folder,
            ProcessManager::Environment {{QStringLiteral("GEMINI_CLI_HOME"), QStringLiteral("/x y/$HOME")}},
            nullptr, nullptr));
        QCOMPARE(result.exitCode, 0);
        const QStringList lines = result.standardOutput.split('\n');
        QVERIFY(lines.contains(QStringLiteral("TERM=dumb")));
        QVERIFY(lines.contains(QStringLiteral("GEMINI_CLI_HOME=/x y/$HOME")));
        QVERIFY(lines.contains(QStringLiteral("CWD=") + folder));
    }

    void splitCharactersAreNeverDropped()
    {
        ProcessManager manager;
        Collected seen;
        const ProcessResult result = runTask(manager.spawn(
            QStringLiteral("utf8"), tool("split-utf8.sh"), {}, std::nullopt, std::nullopt,
            [&](const QString &piece) { seen.stdoutPieces.append(piece); },
            [&](const QString &piece) { seen.stderrPieces.append(piece); }));
        const QString expectedOut = QStringLiteral("日本語 😀");
        const QString expectedErr = QStringLiteral("エラー");
        // The full result is decoded as a whole, and the live pieces below must add up to the same
        // text.
        QCOMPARE(result.standardOutput, expectedOut);
        QCOMPARE(result.standardError, expectedErr);
        // The live pieces are whole characters that add up to the same text.
        QCOMPARE(seen.stdoutPieces.join(QString()), expectedOut);
        QCOMPARE(seen.stderrPieces.join(QString()), expectedErr);
        for (const QString &piece : std::as_const(seen.stdoutPieces))
            QVERIFY(!piece.contains(QChar::ReplacementCharacter));
    }

    void outputArrivesInChunksAndLastWordsAreKept()
    {
        ProcessManager manager;
        Collected seen;
        ProcessResult result = runTask(manager.spawn(
            QStringLiteral("chunks"), tool("two-chunks.sh"), {}, std::nullopt, std::nullopt,
            [&](const QString &piece) { seen.stdoutPieces.append(piece); }, nullptr));
        // Two separate pieces arrive live, while the result holds them joined.
        QCOMPARE(seen.stdoutPieces, QStringList({QStringLiteral("first"), QStringLiteral("second")}));
        QCOMPARE(result.standardOutput, QStringLiteral("firstsecond"));

        result = runTask(manager.spawn(QStringLiteral("exit"), tool("exit-now.sh"), {QStringLiteral("7")},
            std::nullopt, std::nullopt, nullptr, nullptr));
        // The exit code comes from the script's argument, and output written just before exiting
        // is still in the result.
        QCOMPARE(result.exitCode, 7);
        QVERIFY(!result.crashed);
        QCOMPARE(result.standardOutput, QStringLiteral("last words"));
        QCOMPARE(result.standardError, QStringLiteral("oops"));
        // A finished run is no longer listed as running.
        QVERIFY(manager.runningIds().isEmpty());
    }

    void standardInputIsNullOrTheGivenData()
    {
        ProcessManager manager;
        // Without input the child reads end-of-file at once instead of waiting forever.
        ProcessResult result = runTask(manager.spawn(QStringLiteral("stdin-null"), tool("read-stdin.sh"), {},
                                           std::nullopt, std::nullopt, nullptr, nullptr),
            5000);
        QCOMPARE(result.standardOutput, QString());
        // The script reports on standard error how many bytes it read, so bytes=0 means it got
        // end-of-file at once.
        QCOMPARE(result.standardError, QStringLiteral("bytes=0"));

        // More than a pipe holds, with multi-byte text, arrives whole and is then closed.
        QString big;
        // Each line is 18 QChars and 28 UTF-8 bytes, so the loop stops at 16667 lines: 300006
        // characters and 466676 bytes.
        while (big.size() < 300000)
            big += QStringLiteral("プロンプト prompt line\n");
        const QByteArray data = big.toUtf8();
        result = runTask(manager.spawn(QStringLiteral("stdin-data"), tool("read-stdin.sh"), {}, std::nullopt,
                             std::nullopt, nullptr, nullptr, data),
            10000);
        QCOMPARE(result.standardOutput.size(), big.size());
        QVERIFY(result.standardOutput == big);
        // The byte count, not the character count, must match.
        QCOMPARE(result.standardError, QStringLiteral("bytes=%1").arg(data.size()));
    }

    void launchFailuresThrow_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("argumentBytes");
        QTest::addColumn<int>("expectedCase");
        QTest::newRow("missing executable")
            << QStringLiteral("/nonexistent/claude") << 0 << int(ProcessError::Case::launchFailed);
        QTest::newRow("not executable")
            << QStringLiteral(COLLOQUIN_FIXTURES_DIR "/tools") << 0 << int(ProcessError::Case::launchFailed);
        // 140000 bytes in one argument exceeds 128 KiB (131072 bytes), so it is reported as
        // commandLineTooLong instead of as a launch failure.
        QTest::newRow("argument over 128 KiB")
            << QStringLiteral("/bin/echo") << 140000 << int(ProcessError::Case::commandLineTooLong);
        // The %2 in the path must appear literally in the error description, which the
        // contains(command) check below verifies.
        QTest::newRow("too long, \"%2\" in the path") << QStringLiteral("/opt/100%2 tools/echo") << 140000
                                                      << int(ProcessError::Case::commandLineTooLong);
    }
    void launchFailuresThrow()
    {
        QFETCH(QString, command);
        QFETCH(int, argumentBytes);
        QFETCH(int, expectedCase);
        ProcessManager manager;
        const QStringList args
            = argumentBytes > 0 ? QStringList {QString(argumentBytes, QLatin1Char('a'))} : QStringList {};
        try {
            runTask(manager.spawn(
                        QStringLiteral("bad"), command, args, std::nullopt, std::nullopt, nullptr, nullptr),
                5000);
            // Reached only if spawn returned a result instead of throwing.
            QFAIL("spawn did not throw");
        } catch (const ProcessError &error) {
            QCOMPARE(int(error.errorCase()), expectedCase);
            QVERIFY(error.description().contains(command));
        }
        // A failed launch leaves no entry among the running ids.
        QVERIFY(manager.runningIds().isEmpty());
    }

    void cancelStopsTheWholeTree()
    {
        // The constructor argument is the delay between a stop and the forced kill, 300 ms here.
        ProcessManager manager(300ms);
        const QString pidFile = m_env.root() + QStringLiteral("/tree.pids");
        const QString id = QStringLiteral("session-1/agent-1/run");
        auto task = manager.spawn(
            id, tool("grandchildren.sh"), {pidFile}, std::nullopt, std::nullopt,
            [&](const QString &piece) {
                // Cancelling from inside the output callback stops the tree as soon as the script
                // prints ready.
                if (piece.contains(QStringLiteral("ready")))
                    manager.cancel(id);
            },
            nullptr);
        const ProcessResult result = runTask(std::move(task), 5000);
        QVERIFY(result.crashed);
        // A child ended by a signal reports crashed, with the signal number as its exit code.
        QCOMPARE(result.exitCode, int(SIGTERM));
        const QList<qint64> pids = readPids(pidFile);
        // The script writes three pids, and all of them must be gone.
        QCOMPARE(pids.size(), 3);
        // The grandchild that ignores SIGTERM is taken down by the forced kill.
        QTRY_VERIFY_WITH_TIMEOUT(
            !processAlive(pids.at(0)) && !processAlive(pids.at(1)) && !processAlive(pids.at(2)), 3000);
    }

    void childIgnoringTermIsKilled()
    {
        ProcessManager manager(200ms);
        const QString pidFile = m_env.root() + QStringLiteral("/stubborn.pid");
        auto task = manager.spawn(
            QStringLiteral("stubborn"), tool("ignore-term.sh"), {pidFile}, std::nullopt, std::nullopt,
            [&](const QString &piece) {
                if (piece.contains(QStringLiteral("ready")))
                    manager.cancel(QStringLiteral("stubborn"));
            },
            nullptr);
        QTest::ignoreMessage(
            QtCriticalMsg, QRegularExpression(QStringLiteral("^Force-killed process tree for PID \\d+$")));
        const ProcessResult result = runTask(std::move(task), 5000);
        // The child ignored SIGTERM, so the delay ran out and SIGKILL ended it; output written
        // before the stop is kept.
        QCOMPARE(result.exitCode, int(SIGKILL));
        QCOMPARE(result.standardOutput, QStringLiteral("ready\n"));
        QVERIFY(!processAlive(readPids(pidFile).value(0)));
    }

    // The forced kill never comes before its delay. A coarse timer (Qt's default) fires up to
    // 5 % early, depending on where in the second it is due, and so killed children that were
    // ending on their own just in time; the stops are spread over a second so that such a timer
    // would meet that case. Measured on children that never end on their own, so that a slow
    // machine can only make the kill later.
    void forcedKillNeverComesEarly()
    {
        ProcessManager manager(2000ms);
        constexpr int kChildren = 5;
        QElapsedTimer clock;
        clock.start();
        // Counts the ready marks from all five children through the shared stdout callback.
        int ready = 0;
        std::vector<QCoro::Task<Ended>> runs;
        for (int i = 0; i < kChildren; ++i) {
            runs.push_back(endOf(
                manager.spawn(
                    QStringLiteral("stubborn-%1").arg(i), tool("ignore-term.sh"),
                    {m_env.root() + QStringLiteral("/stubborn-%1.pid").arg(i)}, std::nullopt, std::nullopt,
                    [&](const QString &piece) { ready += piece.count(QStringLiteral("ready")); }, nullptr),
                &clock));
        }
        QTRY_COMPARE(ready, kChildren);
        // When a check fails early the remaining runs are abandoned; their children must not
        // outlive the test.
        const auto cleanUp = qScopeGuard([this] {
            for (int i = 0; i < kChildren; ++i) {
                const qint64 pid
                    = readPids(m_env.root() + QStringLiteral("/stubborn-%1.pid").arg(i)).value(0);
                // A missing pid file reads as 0, and kill with 0 would signal the test's own
                // process group, hence the guard. A negative pid signals the child's whole process
                // group.
                if (pid > 0)
                    ::kill(static_cast<pid_t>(-pid), SIGKILL);
            }
        });

        QList<qint64> stoppedAt;
        for (int i = 0; i < kChildren; ++i) {
            QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Force-killed")));
            // The time is taken before cancel is called, so any lag in the call only makes the
            // measured wait longer.
            stoppedAt.append(clock.nsecsElapsed());
            manager.cancel(QStringLiteral("stubborn-%1").arg(i));
            // Five stops 200 ms apart spread over about a second of the timer's position.
            QTest::qWait(200);
        }
        for (int i = 0; i < kChildren; ++i) {
            // Each run was stopped with a 2 s delay, so its end on the test clock must come at
            // least 2000000000 ns after its stop. The failure message shows the wait in ms.
            const Ended ended = runTask(std::move(runs[i]), 5000);
            QCOMPARE(ended.exitCode, int(SIGKILL));
            const qint64 waited = ended.atNsecs - stoppedAt.at(i);
            QVERIFY2(waited >= 2'000'000'000, qPrintable(QString::number(waited / 1e6)));
        }
    }

    // A stopped child that ends on its own within the delay keeps its exit code, and no kill
    // follows. It ends 1 s after the stop; the 4 s delay leaves room for a loaded machine.
    void childEndingWithinTheDelayKeepsItsExitCode()
    {
        ProcessManager manager(4000ms);
        // Recording starts before the spawn, so a forced-kill line at any point would be caught.
        const LogRecorder log;
        auto task = manager.spawn(
            QStringLiteral("late"), tool("late-exit.sh"), {QStringLiteral("1")}, std::nullopt, std::nullopt,
            [&](const QString &piece) {
                if (piece.contains(QStringLiteral("ready")))
                    manager.cancel(QStringLiteral("late"));
            },
            nullptr);
        const ProcessResult result = runTask(std::move(task), 8000);
        // 7 is the code the script exits with on its own, not a signal number, so the stop did not
        // end it.
        QCOMPARE(result.exitCode, 7);
        QVERIFY(!result.crashed);
        // Past the moment the kill would have come.
        QTest::qWait(3200);
        // The filter keeps only lines about a forced kill; other log lines are allowed here.
        QCOMPARE(log.lines().filter(QStringLiteral("Force-killed")), QStringList {});
    }

    void cancelByPrefixAndSubstring()
    {
        ProcessManager manager(200ms);
        // X-S1/c contains S1 but does not start with it, and T/agent-7/d holds agent-7 only in its
        // middle.
        const QStringList ids {QStringLiteral("S1/a"), QStringLiteral("S1/b"), QStringLiteral("X-S1/c"),
            QStringLiteral("T/agent-7/d")};
        std::vector<QCoro::Task<ProcessResult>> tasks;
        for (const QString &id : ids) {
            tasks.push_back(manager.spawn(id, QStringLiteral("/bin/sleep"), {QStringLiteral("30")},
                std::nullopt, std::nullopt, nullptr, nullptr));
        }
        // Waits until all four children are registered before any stop.
        QTRY_COMPARE(manager.runningIds().size(), 4);

        // Created after the spawns, so only lines from the stops onward are recorded.
        const LogRecorder log;
        // An id that matches no run changes nothing.
        manager.cancel(QStringLiteral("unknown"));
        // cancelAll with a text stops only ids that begin with it, so X-S1/c keeps running.
        manager.cancelAll(QStringLiteral("S1"));
        QTRY_COMPARE(manager.runningIds().size(), 2);
        QVERIFY(manager.runningIds().contains(QStringLiteral("X-S1/c")));

        // cancelMatching stops ids that contain the text anywhere.
        manager.cancelMatching(QStringLiteral("agent-7"));
        QTRY_COMPARE(manager.runningIds(), QStringList {QStringLiteral("X-S1/c")});

        // Without an argument, every remaining run is stopped.
        manager.cancelAll();
        QTRY_VERIFY(manager.runningIds().isEmpty());
        for (auto &task : tasks)
            QCOMPARE(runTask(std::move(task), 3000).exitCode, int(SIGTERM));

        // A run that has ended is not signalled again; children that ended within the delay
        // get no forced kill and no line about one.
        manager.cancel(QStringLiteral("S1/a"));
        QTest::qWait(300);
        // From the first stop on, nothing at all was written to the manager's category.
        QCOMPARE(log.lines(), QStringList {});
    }

    void stopAllLeavesNothingBehind()
    {
        ProcessManager manager(10s); // the forced kill must come from stopAll itself
        const QString stubbornFile = m_env.root() + QStringLiteral("/quit-stubborn.pid");
        const QString treeFile = m_env.root() + QStringLiteral("/quit-tree.pids");
        int ready = 0;
        const auto countReady = [&](const QString &piece) { ready += piece.count(QStringLiteral("ready")); };
        auto stubborn = manager.spawn(QStringLiteral("q1"), tool("ignore-term.sh"), {stubbornFile},
            std::nullopt, std::nullopt, countReady, nullptr);
        auto tree = manager.spawn(QStringLiteral("q2"), tool("grandchildren.sh"), {treeFile}, std::nullopt,
            std::nullopt, countReady, nullptr);
        auto plain = manager.spawn(QStringLiteral("q3"), QStringLiteral("/bin/sleep"), {QStringLiteral("30")},
            std::nullopt, std::nullopt, nullptr, nullptr);
        // Only the two scripts print ready; /bin/sleep prints nothing, so two is the full count.
        QTRY_COMPARE(ready, 2);

        // Two forced kills are expected: one for the stubborn child and one for the tree's
        // grandchild that ignores SIGTERM.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Force-killed process tree")));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Force-killed process tree")));
        // After stopAll returns, the checks below expect SIGKILL to have been sent already, long
        // before the 10 s delay set above.
        manager.stopAll(300ms, 1500ms);

        QList<qint64> pids = readPids(treeFile);
        pids.append(readPids(stubbornFile));
        // Three pids come from the tree and one from the stubborn child.
        QCOMPARE(pids.size(), 4);
        // SIGKILL has been sent to all of them; on a loaded machine a process may take a moment
        // to be gone after that.
        for (qint64 pid : std::as_const(pids))
            QTRY_VERIFY2_WITH_TIMEOUT(!processAlive(pid), qPrintable(QString::number(pid)), 5000);

        const ProcessResult stubbornResult = runTask(std::move(stubborn), 3000);
        QCOMPARE(stubbornResult.exitCode, int(SIGKILL));
        // Only the stubborn child is checked for the stopped flag; the other two runs are checked
        // for their exit codes.
        QVERIFY(stubbornResult.stopped);
        // The tree script itself ended on SIGTERM; only its stubborn grandchild needed SIGKILL.
        QCOMPARE(runTask(std::move(tree), 3000).exitCode, int(SIGTERM));
        QCOMPARE(runTask(std::move(plain), 3000).exitCode, int(SIGTERM));
    }

    // The manager knows when it stopped a run and says so, whatever the exit code: a tool that
    // exits 0 on SIGTERM (as gemini does) has not finished its work.
    void stoppedRunsSaySo()
    {
        ProcessManager manager(2000ms);
        QTemporaryDir folder;
        // This script prints ready on standard error, so the stop is made from the stderr
        // callback.
        auto stopped = manager.spawn(
            QStringLiteral("stop-me"), tool("exit-zero-on-term.sh"), {}, folder.path(), std::nullopt, nullptr,
            [&](const QString &piece) {
                if (piece.contains(QStringLiteral("ready")))
                    manager.cancel(QStringLiteral("stop-me"));
            });
        const ProcessResult result = runTask(std::move(stopped), 5000);
        // Exit code 0 and no crash, so only the stopped flag tells this run from one that
        // finished.
        QCOMPARE(result.exitCode, 0);
        QVERIFY(!result.crashed);
        QVERIFY(result.stopped);
        QCOMPARE(result.standardOutput, QString());

        const ProcessResult ended = runTask(manager.spawn(QStringLiteral("ends"), tool("exit-now.sh"),
            {QStringLiteral("0")}, std::nullopt, std::nullopt, nullptr, nullptr));
        // A run that ended by itself is not marked stopped.
        QVERIFY(!ended.stopped);
        // A stop that comes after the end changes nothing.
        manager.cancel(QStringLiteral("ends"));
        QVERIFY(!ended.stopped);
    }

    // Tools put request dumps in their temporary folder (gemini's error reports hold the whole
    // system prompt); each run gets a folder of its own that nobody else can read, gone after.
    void eachRunHasAPrivateTemporaryFolder()
    {
        // Held by pointer so the manager can be destroyed partway through the test and the removal
        // of its root folder checked.
        auto manager = std::make_unique<ProcessManager>();
        QStringList folders;
        for (const QString &id : {QStringLiteral("t1"), QStringLiteral("t2")}) {
            const ProcessResult result = runTask(
                manager->spawn(id, tool("temp-probe.sh"), {}, std::nullopt, std::nullopt, nullptr, nullptr));
            QCOMPARE(result.exitCode, 0);
            const QStringList lines = result.standardOutput.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            QCOMPARE(lines.size(), 5);
            // Drops the first line's 7-character prefix, leaving the folder path the child was
            // given.
            const QString folder = lines.at(0).mid(7);
            QCOMPARE(lines.at(1), QStringLiteral("TMP=") + folder);
            QCOMPARE(lines.at(2), QStringLiteral("TEMP=") + folder);
            // MODE=700 means only the owner may enter, read or write the folder.
            QCOMPARE(lines.at(3), QStringLiteral("MODE=700"));
            // The listed file shows the child could write there, yet the check below finds the
            // folder removed after the run.
            QCOMPARE(lines.at(4), QStringLiteral("gemini-client-error-1.json"));
            QVERIFY2(folder.startsWith(manager->runFolderRoot() + QLatin1Char('/')), qPrintable(folder));
            QVERIFY(!QFileInfo::exists(folder));
            folders.append(folder);
        }
        // The two runs got different folders.
        QVERIFY(folders.at(0) != folders.at(1));
        // The folder above them is private too, lies in this user's runtime folder and goes with
        // the manager.
        const QString root = manager->runFolderRoot();
        QVERIFY2(root.startsWith(m_env.runtimeDir() + QStringLiteral("/colloquin/")), qPrintable(root));
        // 0x7777 covers all of Qt's permission bits. The root must carry only the owner's read,
        // write and execute, which Qt reports under both the Owner and User flags when the current
        // user owns the folder.
        QCOMPARE(QFileInfo(root).permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                | QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
        // Destroying the manager removes its run folder root.
        manager.reset();
        QVERIFY(!QFileInfo::exists(root));
    }

    // Output past the capture limit is drained, so the child never blocks on a full pipe, and
    // bounded: the result keeps the head and the latest bytes, whole characters only, and says
    // how much fell between them. Output that fits in both together is kept whole.
    void outputPastTheLimitKeepsHeadAndTail_data()
    {
        QTest::addColumn<qsizetype>("limit"); // 0: the default limits
        QTest::addColumn<qsizetype>("tailLimit");
        QTest::addColumn<qint64>("written");
        // Each flood line is this text plus a newline: "日本\n" is 7 bytes, "x\n" is 2.
        QTest::addColumn<QString>("line");
        // Whole lines of 7 bytes in all: only the cuts split characters.
        QTest::newRow("multi-byte text cut inside characters")
            << qsizetype(10001) << qsizetype(5003) << qint64(1000006) << "日本";
        QTest::newRow("the default limits") << qsizetype(0) << qsizetype(0) << qint64(12000000) << "x";
        // 19005 bytes is 2715 whole lines of 7 bytes.
        QTest::newRow("head and tail hold it all")
            << qsizetype(10001) << qsizetype(9000) << qint64(19005) << "日本";
    }
    void outputPastTheLimitKeepsHeadAndTail()
    {
        QFETCH(qsizetype, limit);
        QFETCH(qsizetype, tailLimit);
        QFETCH(qint64, written);
        QFETCH(QString, line);
        ProcessManager manager;
        if (limit > 0) {
            manager.setCaptureLimit(limit, tailLimit);
        } else {
            // A limit of 0 selects the defaults, so the expected bounds are read from the
            // manager's constants instead.
            limit = ProcessManager::kDefaultCaptureLimit;
            tailLimit = ProcessManager::kDefaultTailLimit;
        }
        qint64 heard = 0;
        const ProcessResult result = runTask(
            manager.spawn(
                QStringLiteral("flood"), tool("flood.sh"), {QString::number(written), line}, std::nullopt,
                std::nullopt, [&](const QString &piece) { heard += piece.toUtf8().size(); }, nullptr),
            30000);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.standardError, QStringLiteral("done\n"));
        // stdoutBytes counts everything the child wrote, whether kept or not.
        QCOMPARE(result.stdoutBytes, written);
        // Standard error is not cut in these rows, so nothing is dropped from it.
        QCOMPARE(result.droppedStderrBytes, qint64(0));
        // Bytes reaching the live callback never exceed the head limit.
        QVERIFY(heard <= limit);
        const QByteArray lineBytes = (line + QLatin1Char('\n')).toUtf8();
        // Rebuilds what the child wrote: one more line than needed, cut to the written length.
        const QByteArray whole = lineBytes.repeated(written / lineBytes.size() + 1).left(written);
        // Output no bigger than head and tail together comes back whole in standardOutput, with an
        // empty tail.
        if (written <= limit + tailLimit) {
            QVERIFY(!result.stdoutCut());
            QVERIFY(result.standardOutputTail.isEmpty());
            QVERIFY(result.standardOutput.toUtf8() == whole);
            return;
        }
        // For the first row: 1000006 − 10001 − 5003 = 985002 bytes dropped. The last row gives
        // 19005 − 19001 = 4, so it takes this path too.
        QCOMPARE(result.droppedStdoutBytes, written - limit - tailLimit);
        const QByteArray head = result.standardOutput.toUtf8();
        const QByteArray tail = result.standardOutputTail.toUtf8();
        // A UTF-8 character is at most 4 bytes, so dropping a partial character at a cut loses at
        // most 3 bytes. The head therefore lies between limit − 3 and limit bytes, and the tail
        // likewise.
        QVERIFY2(head.size() <= limit && head.size() > limit - 4, qPrintable(QString::number(head.size())));
        QVERIFY2(tail.size() <= tailLimit && tail.size() > tailLimit - 4,
            qPrintable(QString::number(tail.size())));
        // The head must be the start of the output and the tail its end, with nothing changed at
        // the seams.
        QVERIFY(whole.startsWith(head));
        QVERIFY(whole.endsWith(tail));
        QVERIFY(!result.standardOutput.contains(QChar::ReplacementCharacter));
        QVERIFY(!result.standardOutputTail.contains(QChar::ReplacementCharacter));
    }
};

QTEST_GUILESS_MAIN(TestProcessManager)
#include "tst_ProcessManager.moc"

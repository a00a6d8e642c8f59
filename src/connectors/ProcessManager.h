#pragma once

#include "connectors/ProcessLauncher.h"
#include "connectors/ProcessResult.h"
#include "connectors/ProcessRun.h"
#include "connectors/StoppableWork.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

class RunWatchdog;

// Runs the command-line AI tools as child processes, one per run id chosen by the caller.
// Each child leads its own process group, gets a cleaned environment with an extended search
// path and a temporary folder of its own, streams its output to two callbacks and returns the
// output (its head and its tail, bounded) when it ends. A watchdog ends every run's group when the
// application ends, however it ends. The agent work that runs without a child process (model-API
// requests) is known here too, under the same kind of run ids, so that every stop below reaches
// it as well. Lives on the GUI thread; nothing here blocks it except `stopAll` on the way out.
class ProcessManager final : public QObject, public ProcessLauncher
{
    Q_OBJECT

public:
    using OutputCallback = ProcessLauncher::OutputCallback;
    using Environment = ProcessLauncher::Environment;

    // `forceKillDelay`: how long a stopped child may take to end before its group gets SIGKILL.
    explicit ProcessManager(
        std::chrono::milliseconds forceKillDelay = std::chrono::seconds(2), QObject *parent = nullptr);
    ~ProcessManager() override;

    // The application's instance, made on first use and never destroyed.
    static ProcessManager &shared();

    // The head kept of each output stream of a run, and the window of its latest bytes kept
    // past the head (where the tools print their final result); what lies between is dropped.
    static constexpr qsizetype kDefaultCaptureLimit = 8 * 1024 * 1024;
    static constexpr qsizetype kDefaultTailLimit = 1024 * 1024;
    // For tests: other limits for the runs started from now.
    void setCaptureLimit(qsizetype bytes, qsizetype tailBytes = kDefaultTailLimit)
    {
        m_captureLimit = bytes;
        m_tailLimit = tailBytes;
    }

    // Runs `command` (an absolute path) with `args` (one element per argument, no shell) in
    // `cwd` (the application's own when absent), with `env` laid over the cleaned environment.
    // Standard input is the null device, or a pipe that receives `input` and is then closed.
    // The callbacks get each piece of output as it arrives, whole characters only, on this
    // object's thread, up to the capture limit; past it the result keeps the latest bytes in a
    // tail window and counts the ones dropped before them (see ProcessResult). TMPDIR, TMP and
    // TEMP (unless `env` names them) point at a folder made for this run alone inside the
    // private runtime folder, removed when the run ends. Returns
    // once the child has ended, also when it was stopped (the exit code is then the signal's
    // number, and `stopped` is set). Throws ProcessError when the child cannot be started,
    // including a command line the kernel would refuse. A running id is replaced.
    QCoro::Task<ProcessResult> spawn(QString id, QString command, QStringList args,
        std::optional<QString> cwd, std::optional<Environment> env, OutputCallback onStdout,
        OutputCallback onStderr, std::optional<QByteArray> input = std::nullopt) override;

    // Stop a run, the runs whose id begins with `prefix` (all runs when absent), or the runs
    // whose id contains `text`: SIGTERM to the child's group now, SIGKILL to whatever of the
    // group is left after the force-kill delay; the selected work of `work()` is stopped too.
    // None of them waits; an id that is not running is ignored.
    void cancel(const QString &id) override;
    void cancelAll(const std::optional<QString> &prefix = std::nullopt);
    void cancelMatching(const QString &text);

    // For the quit handler: every piece of `work()` stopped, SIGTERM to every running group, up
    // to `grace` for them to end, SIGKILL to the groups still alive, and up to the rest of
    // `budget` for those. Blocks.
    void stopAll(std::chrono::milliseconds grace = std::chrono::seconds(2),
        std::chrono::milliseconds budget = std::chrono::seconds(3));

    // Ids of the runs whose child has not yet ended, and of the work not yet stopped.
    QStringList runningIds() const;

    // The agent work without a child process, stopped by the calls above.
    StoppableWork &work() { return m_work; }

    // The folder that holds this manager's run folders: inside $XDG_RUNTIME_DIR/colloquin (else
    // the data folder's "runtime"), mode 0700, removed when the manager or the application
    // ends. Made on the first run; empty before it or when it cannot be made.
    const QString &runFolderRoot() const { return m_runFolderRoot; }

    // The child's whole environment: `inherited` without the session-specific names, TERM
    // "dumb", `overrides` laid over it, and PATH extended with the fixed tool folders (under
    // `home`) and the folder of `command`, each folder once.
    static QProcessEnvironment childEnvironment(const QProcessEnvironment &inherited, const QString &command,
        const std::optional<Environment> &overrides, const QString &home);

    // Throws ProcessError::commandLineTooLong when execve would fail with E2BIG: a single
    // argument over the kernel's per-string limit, or arguments and environment together over
    // the system's limit.
    static void checkCommandLine(
        const QString &command, const QStringList &args, const QProcessEnvironment &environment);

private:
    void stop(ProcessRun *run);
    // Stops every running run whose id `selects` accepts.
    void stopWhere(const std::function<bool(const QString &)> &selects);
    void scheduleForceKill(ProcessRun *run);
    // A new private folder for one run's temporary files; nothing when none can be made.
    std::optional<QString> makeRunFolder();

    std::chrono::milliseconds m_forceKillDelay;
    qsizetype m_captureLimit = kDefaultCaptureLimit;
    qsizetype m_tailLimit = kDefaultTailLimit;
    QHash<QString, QPointer<ProcessRun>> m_runningProcesses;
    QString m_runFolderRoot;
    bool m_runFolderFailed = false;
    RunWatchdog *m_watchdog = nullptr;
    StoppableWork m_work;
};

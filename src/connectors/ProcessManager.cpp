#include "connectors/ProcessManager.h"

#include "common/Logging.h"
#include "connectors/ProcessError.h"
#include "connectors/RunWatchdog.h"
#include "platform/AppPaths.h"
#include "platform/PrivateFolder.h"
#include "platform/ToolFolders.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unistd.h>

COLLOQUIN_DECLARE_LOG(lcProcessManager)
COLLOQUIN_LOG(lcProcessManager, "ProcessManager")

namespace {

// Names that tie a child to this application's own session; the tools must not inherit them.
const char *const kRemovedNames[] = {
    "__CFBundleIdentifier",
    "__CF_USER_TEXT_ENCODING",
    "SECURITYSESSIONID",
    "TERM_SESSION_ID",
    "XPC_SERVICE_NAME",
    "XPC_FLAGS",
    "APP_SANDBOX_CONTAINER_ID",
    "NSUnbufferedIO",
};

// Linux refuses any single argument or environment string longer than 32 pages (MAX_ARG_STRLEN),
// the terminating NUL included.
constexpr qint64 kMaxArgumentBytes = 32 * 4096;

} // namespace

ProcessManager::ProcessManager(std::chrono::milliseconds forceKillDelay, QObject *parent)
    : QObject(parent)
    , m_forceKillDelay(forceKillDelay)
{
}

ProcessManager::~ProcessManager()
{
    // The watchdog removes the run folders when it ends; this covers a watchdog that never ran.
    delete m_watchdog;
    if (!m_runFolderRoot.isEmpty())
        QDir(m_runFolderRoot).removeRecursively();
}

namespace {

// mkdtemp on `pattern` (ending in "XXXXXX"): a new folder of mode 0700.
std::optional<QString> makeUniqueFolder(const QString &pattern, QString *error)
{
    QByteArray path = QFile::encodeName(pattern);
    if (::mkdtemp(path.data()) == nullptr) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    return QFile::decodeName(path);
}

// Removes a run's folder when the run is over, whichever way it ends.
struct RunFolder
{
    std::optional<QString> path;
    ~RunFolder()
    {
        if (path && !QDir(*path).removeRecursively())
            qCWarning(lcProcessManager).noquote()
                << QStringLiteral("Could not remove the run folder %1").arg(*path);
    }
};

} // namespace

std::optional<QString> ProcessManager::makeRunFolder()
{
    if (m_runFolderFailed)
        return std::nullopt;
    QString error;
    if (m_runFolderRoot.isEmpty()) {
        const QString base = PrivateFolder::runtime(AppPaths::dataFolder() + QStringLiteral("/runtime"));
        if (QDir().mkpath(QFileInfo(base).path()) && PrivateFolder::ensure(base, &error)) {
            if (const auto root = makeUniqueFolder(base + QStringLiteral("/tools-XXXXXX"), &error))
                m_runFolderRoot = *root;
        }
        if (m_runFolderRoot.isEmpty()) {
            // Logged once; the runs then use the temporary folder they inherit.
            m_runFolderFailed = true;
            qCCritical(lcProcessManager).noquote()
                << QStringLiteral("Cannot make the private folder for the tools' temporary files in %1: %2")
                       .arg(base, error);
            return std::nullopt;
        }
    }
    const auto folder = makeUniqueFolder(m_runFolderRoot + QStringLiteral("/run-XXXXXX"), &error);
    if (!folder)
        qCCritical(lcProcessManager).noquote()
            << QStringLiteral("Cannot make a temporary folder for a run in %1: %2; it uses the inherited one")
                   .arg(m_runFolderRoot, error);
    return folder;
}

ProcessManager &ProcessManager::shared()
{
    static ProcessManager *instance = new ProcessManager;
    return *instance;
}

QProcessEnvironment ProcessManager::childEnvironment(const QProcessEnvironment &inherited,
    const QString &command, const std::optional<Environment> &overrides, const QString &home)
{
    QProcessEnvironment environment = inherited;
    for (const char *name : kRemovedNames)
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("TERM"), QStringLiteral("dumb"));
    if (overrides) {
        for (auto it = overrides->cbegin(); it != overrides->cend(); ++it)
            environment.insert(it.key(), it.value());
    }

    QStringList folders
        = environment.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    folders.append(ToolFolders::fixedFolders(home));
    const qsizetype slash = command.lastIndexOf(QLatin1Char('/'));
    if (slash > 0)
        folders.append(command.left(slash));
    else if (slash == 0)
        folders.append(QStringLiteral("/"));
    folders.removeDuplicates();
    environment.insert(QStringLiteral("PATH"), folders.join(QLatin1Char(':')));
    return environment;
}

void ProcessManager::checkCommandLine(
    const QString &command, const QStringList &args, const QProcessEnvironment &environment)
{
    qint64 total = command.toLocal8Bit().size() + 1 + qint64(sizeof(char *));
    const auto account = [&](const QString &text) {
        const qint64 bytes = text.toLocal8Bit().size() + 1;
        if (bytes > kMaxArgumentBytes)
            throw ProcessError::commandLineTooLong(command, bytes, kMaxArgumentBytes);
        total += bytes + qint64(sizeof(char *));
    };
    for (const QString &arg : args)
        account(arg);
    for (const QString &entry : environment.toStringList())
        account(entry);
    const long systemLimit = ::sysconf(_SC_ARG_MAX);
    if (systemLimit > 0 && total > systemLimit)
        throw ProcessError::commandLineTooLong(command, total, systemLimit);
}

QCoro::Task<ProcessResult> ProcessManager::spawn(QString id, QString command, QStringList args,
    std::optional<QString> cwd, std::optional<Environment> env, OutputCallback onStdout,
    OutputCallback onStderr, std::optional<QByteArray> input)
{
    // A private temporary folder: tools write request dumps there (gemini keeps the whole
    // system prompt, memories included, in its error reports), which must not land in a
    // folder every account can read.
    RunFolder runFolder {makeRunFolder()};
    // Made once the run folders' root is known (or known to be missing): it removes that root.
    if (!m_watchdog)
        m_watchdog = new RunWatchdog(m_runFolderRoot, this);
    Environment overrides;
    if (runFolder.path) {
        for (const char *name : {"TMPDIR", "TMP", "TEMP"})
            overrides.insert(QString::fromLatin1(name), *runFolder.path);
    }
    if (env) {
        for (auto it = env->cbegin(); it != env->cend(); ++it)
            overrides.insert(it.key(), it.value());
    }
    const QProcessEnvironment environment
        = childEnvironment(QProcessEnvironment::systemEnvironment(), command, overrides, QDir::homePath());
    checkCommandLine(command, args, environment);

    // The caller's frame owns the run, so it outlives the completion it waits for; the table
    // only watches it.
    auto run = std::make_unique<ProcessRun>(
        id, std::move(onStdout), std::move(onStderr), m_captureLimit, m_tailLimit);
    QPointer<ProcessRun> watched(run.get());
    m_runningProcesses.insert(id, watched);
    connect(run.get(), &ProcessRun::completed, this, [this, id, watched] {
        const auto it = m_runningProcesses.constFind(id);
        if (it != m_runningProcesses.cend() && it.value() == watched)
            m_runningProcesses.erase(it);
    });

    run->start(command, args, cwd.value_or(QString()), environment, input);
    const qint64 pid = run->pid();
    if (pid > 0) {
        qCInfo(lcProcessManager).noquote()
            << QStringLiteral("Process %1 started: %2 (PID %3)").arg(id, command, QString::number(pid));
        // Read before the child can be reaped: until then its pid cannot name anyone else.
        if (m_watchdog)
            m_watchdog->watch(pid, ProcessRun::startTime(pid));
    }

    if (!run->isDone()) {
        // A named awaiter: GCC 12 destroys a temporary in a co_await expression twice.
        auto completion = qCoro(run.get(), &ProcessRun::completed);
        co_await completion;
    }
    // A child the tool left running stays watched until the application ends.
    if (pid > 0 && m_watchdog && !ProcessRun::groupHasLiveMembers(pid))
        m_watchdog->forget(pid);

    if (run->launchError())
        throw ProcessError::launchFailed(command, *run->launchError());
    co_return run->result();
}

void ProcessManager::stop(ProcessRun *run)
{
    run->markStopped();
    run->signalTree(SIGTERM);
    scheduleForceKill(run);
}

void ProcessManager::scheduleForceKill(ProcessRun *run)
{
    // Watches the group as well as the run: the run may end at once while a child of the tool
    // that ignores SIGTERM keeps the group alive. A precise timer: a coarse one fires up to 5 %
    // early and would kill a child that was still within its time.
    const qint64 pid = run->pid();
    QTimer::singleShot(m_forceKillDelay, Qt::PreciseTimer, this, [pid, watched = QPointer<ProcessRun>(run)] {
        const bool leaderRunning = watched && watched->isRunning();
        if (!leaderRunning && !ProcessRun::groupHasLiveMembers(pid))
            return;
        ::kill(static_cast<pid_t>(-pid), SIGKILL);
        if (leaderRunning)
            watched->signalTree(SIGKILL);
        qCCritical(lcProcessManager).noquote()
            << QStringLiteral("Force-killed process tree for PID %1").arg(pid);
    });
}

void ProcessManager::cancel(const QString &id)
{
    m_work.stop(id);
    ProcessRun *run = m_runningProcesses.value(id);
    if (!run || !run->isRunning() || run->pid() < 1)
        return;
    qCInfo(lcProcessManager).noquote() << QStringLiteral("Cancelling process %1").arg(id);
    stop(run);
}

void ProcessManager::cancelAll(const std::optional<QString> &prefix)
{
    stopWhere([&prefix](const QString &id) { return !prefix || id.startsWith(*prefix); });
}

void ProcessManager::cancelMatching(const QString &text)
{
    stopWhere([&text](const QString &id) { return id.contains(text); });
}

void ProcessManager::stopWhere(const std::function<bool(const QString &)> &selects)
{
    m_work.stopWhere(selects);
    // Entries stay until their runs complete, so the quit handler can still reach a run that
    // is slow to die.
    for (auto it = m_runningProcesses.cbegin(); it != m_runningProcesses.cend(); ++it) {
        ProcessRun *run = it.value();
        if (selects(it.key()) && run && run->isRunning() && run->pid() >= 1)
            stop(run);
    }
}

void ProcessManager::stopAll(std::chrono::milliseconds grace, std::chrono::milliseconds budget)
{
    m_work.stopWhere([](const QString &) { return true; });
    struct Target
    {
        QPointer<ProcessRun> run;
        qint64 pid;
    };
    QList<Target> targets;
    for (const QPointer<ProcessRun> &run : std::as_const(m_runningProcesses)) {
        if (run && run->isRunning() && run->pid() >= 1)
            targets.append({run, run->pid()});
    }
    if (targets.isEmpty())
        return;

    for (const Target &target : std::as_const(targets)) {
        target.run->markStopped();
        target.run->signalTree(SIGTERM);
    }

    QElapsedTimer clock;
    clock.start();
    const auto alive = [](const Target &target) {
        return (target.run && target.run->isRunning()) || ProcessRun::groupHasLiveMembers(target.pid);
    };
    // Waiting on the child itself lets Qt reap it; its group is polled through /proc.
    const auto waitUntil = [&](std::chrono::milliseconds deadline) {
        while (clock.elapsed() < deadline.count()) {
            bool anyAlive = false;
            for (const Target &target : std::as_const(targets)) {
                if (!alive(target))
                    continue;
                anyAlive = true;
                if (target.run && target.run->isRunning())
                    target.run->waitForFinished(10);
            }
            if (!anyAlive)
                return;
            QThread::msleep(10);
        }
    };

    waitUntil(grace);
    for (const Target &target : std::as_const(targets)) {
        if (!alive(target))
            continue;
        ::kill(static_cast<pid_t>(-target.pid), SIGKILL);
        if (target.run && target.run->isRunning())
            target.run->signalTree(SIGKILL);
        qCCritical(lcProcessManager).noquote()
            << QStringLiteral("Force-killed process tree for PID %1").arg(target.pid);
    }
    waitUntil(budget);
}

QStringList ProcessManager::runningIds() const
{
    QStringList ids;
    for (auto it = m_runningProcesses.cbegin(); it != m_runningProcesses.cend(); ++it) {
        if (it.value() && it.value()->isRunning())
            ids.append(it.key());
    }
    // A turn's run is known as work too until it ends, under the same id as its child.
    ids.append(m_work.ids());
    ids.removeDuplicates();
    return ids;
}

#include "connectors/RunWatchdog.h"

#include "common/Logging.h"

#include <QProcess>

#include <csignal>
#include <unistd.h>

COLLOQUIN_DECLARE_LOG(lcProcessManager)

namespace {

// Reads "+ <pgid> <leader start time>" and "- <pgid>" lines until end of file, then ends the
// groups still watched. `ours` tells a group's leader from a process that got its number later;
// a group whose leader is gone is still ours (nobody else can hold the number while a member
// lives). Only shell built-ins, `sleep` and `rm` are used.
const char kScript[] = R"(folder=$1
trap '' INT HUP TERM QUIT PIPE
groups=
while IFS=' ' read -r op group start; do
    case $op in
        +) groups="$groups $group:$start" ;;
        -) kept=
           for entry in $groups; do
               [ "${entry%%:*}" = "$group" ] || kept="$kept $entry"
           done
           groups=$kept ;;
    esac
done
ours() {
    g=$1 s=$2
    [ -r "/proc/$g/stat" ] || return 0
    read -r line < "/proc/$g/stat" || return 0
    set -f
    set -- ${line##*") "}
    set +f
    [ $# -ge 20 ] || return 0
    shift 19
    [ "$1" = "$s" ]
}
sent=
for entry in $groups; do
    if ours "${entry%%:*}" "${entry#*:}" && kill -s TERM -- "-${entry%%:*}" 2>/dev/null; then
        sent="$sent $entry"
    fi
done
if [ -n "$sent" ]; then
    sleep 2
    for entry in $sent; do
        ours "${entry%%:*}" "${entry#*:}" && kill -s KILL -- "-${entry%%:*}" 2>/dev/null
    done
fi
[ -n "$folder" ] && rm -rf -- "$folder"
exit 0
)";

} // namespace

RunWatchdog::RunWatchdog(QString runFolder, QObject *parent)
    : QObject(parent)
    , m_runFolder(std::move(runFolder))
{
}

RunWatchdog::~RunWatchdog()
{
    if (!m_process || m_process->state() == QProcess::NotRunning)
        return;
    m_process->closeWriteChannel();
    // Up to the SIGKILL round of groups still alive, with room for a loaded machine.
    if (!m_process->waitForFinished(4000))
        qCWarning(lcProcessManager).noquote() << QStringLiteral("The run watchdog did not end in time");
}

bool RunWatchdog::ensureStarted()
{
    if (m_process && m_process->state() != QProcess::NotRunning)
        return true;
    if (m_failed)
        return false;
    delete m_process;
    m_process = new QProcess(this);
    m_process->setProgram(QStringLiteral("/bin/sh"));
    m_process->setArguments({QStringLiteral("-c"), QString::fromLatin1(kScript),
        QStringLiteral("colloquin-run-watchdog"), m_runFolder});
    m_process->setStandardOutputFile(QProcess::nullDevice());
    m_process->setStandardErrorFile(QProcess::nullDevice());
    // A group of its own: a Ctrl-C or a hang-up meant for the application does not reach it.
    // No parent-death signal: it must outlive the application by a few seconds.
    m_process->setChildProcessModifier([] { ::setpgid(0, 0); });
    connect(m_process, &QProcess::finished, this, [](int exitCode, QProcess::ExitStatus status) {
        if (status == QProcess::CrashExit || exitCode != 0)
            qCWarning(lcProcessManager).noquote()
                << QStringLiteral("The run watchdog ended early (status %1); runs started from now get a new one")
                       .arg(exitCode);
    });
    m_process->start(QIODevice::WriteOnly);
    if (!m_process->waitForStarted(5000)) {
        m_failed = true;
        qCCritical(lcProcessManager).noquote()
            << QStringLiteral("Cannot start the run watchdog (%1); tools' children may outlive a crash")
                   .arg(m_process->errorString());
        return false;
    }
    return true;
}

void RunWatchdog::send(const QByteArray &line)
{
    if (!ensureStarted())
        return;
    m_process->write(line);
    // Written now rather than from the event loop: the application may die at any moment.
    if (!m_process->waitForBytesWritten(1000))
        qCWarning(lcProcessManager).noquote()
            << QStringLiteral("Could not tell the run watchdog: %1 (%2)")
                   .arg(QString::fromLatin1(line.trimmed()), m_process->errorString());
}

void RunWatchdog::watch(qint64 pgid, const QByteArray &leaderStartTime)
{
    if (pgid < 1)
        return;
    // A leader whose start time cannot be read has ended already; its group is still watched,
    // and "0" matches no live leader, so only a leaderless group is ever signalled.
    const QByteArray start = leaderStartTime.isEmpty() ? QByteArrayLiteral("0") : leaderStartTime;
    send("+ " + QByteArray::number(pgid) + ' ' + start + '\n');
}

void RunWatchdog::forget(qint64 pgid)
{
    if (pgid < 1 || !m_process || m_process->state() == QProcess::NotRunning)
        return;
    send("- " + QByteArray::number(pgid) + '\n');
}

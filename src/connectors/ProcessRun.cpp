#include "connectors/ProcessRun.h"

#include "common/Text.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

ProcessRun::ProcessRun(QString id, OutputCallback onStdout, OutputCallback onStderr, qsizetype captureLimit,
    qsizetype tailLimit, QObject *parent)
    : QObject(parent)
    , m_id(std::move(id))
    , m_onStdout(std::move(onStdout))
    , m_onStderr(std::move(onStderr))
    , m_process(new QProcess(this))
    , m_captureLimit(std::max<qsizetype>(0, captureLimit))
    , m_tailLimit(std::max<qsizetype>(0, tailLimit))
{
    connect(m_process, &QProcess::readyReadStandardOutput, this, &ProcessRun::readStandardOutput);
    connect(m_process, &QProcess::readyReadStandardError, this, &ProcessRun::readStandardError);
    connect(m_process, &QProcess::finished, this, &ProcessRun::finish);
    connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            failToStart();
    });
}

ProcessRun::~ProcessRun()
{
    // Only reached while running when the awaiting caller went away; take the tool's own
    // children down with it rather than leave them orphaned.
    if (isRunning()) {
        signalTree(SIGKILL);
        m_process->waitForFinished(1000);
    }
}

void ProcessRun::start(const QString &command, const QStringList &args, const QString &workingDirectory,
    const QProcessEnvironment &environment, const std::optional<QByteArray> &input)
{
    m_process->setProgram(command);
    m_process->setArguments(args);
    if (!workingDirectory.isEmpty())
        m_process->setWorkingDirectory(workingDirectory);
    m_process->setProcessEnvironment(environment);
    // A tool that sees an open, silent stdin (codex does) waits for it forever.
    if (!input)
        m_process->setStandardInputFile(QProcess::nullDevice());
    leadOwnGroup(*m_process);
    m_process->start(QIODevice::ReadWrite);
    if (m_done)
        return;
    m_pid = m_process->processId();
    if (input) {
        m_process->write(*input);
        m_process->closeWriteChannel();
    }
}

void ProcessRun::leadOwnGroup(QProcess &process)
{
    const pid_t parent = ::getpid();
    process.setChildProcessModifier([parent] {
        // Runs in the child between fork and exec: only async-signal-safe calls. The SIGPIPE
        // disposition this process ignores must not leak into the tool.
        ::setpgid(0, 0);
        struct sigaction action
        {
        };
        action.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &action, nullptr);
        // When this application dies without its quit path (a crash, SIGKILL), nothing else
        // would stop the tool. The kernel sends the signal when the thread that started the
        // child ends, so the child must be waited for on that thread. A parent already gone
        // before the request took effect sends nothing: then end at once.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(128 + SIGTERM);
    });
}

bool ProcessRun::isRunning() const
{
    return m_process->state() != QProcess::NotRunning;
}

void ProcessRun::signalTree(int signal) const
{
    if (m_pid < 1)
        return;
    ::kill(static_cast<pid_t>(-m_pid), signal);
    // Once the child has been reaped its id may belong to someone else; only the group (which
    // cannot be reused while a member lives) is still ours to signal.
    if (isRunning())
        ::kill(static_cast<pid_t>(m_pid), signal);
}

void ProcessRun::waitForFinished(int msecs)
{
    if (isRunning())
        m_process->waitForFinished(msecs);
}

namespace {

// The fields of /proc/<pid>/stat after "pid (comm) ": comm may hold spaces and parentheses.
QList<QByteArray> statFields(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/") + QString::number(pid) + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return {};
    return line.mid(close + 2).split(' ');
}

} // namespace

QByteArray ProcessRun::startTime(qint64 pid)
{
    if (pid < 1)
        return {};
    // Field 22 overall is the 20th after "pid (comm)".
    return statFields(pid).value(19).trimmed();
}

bool ProcessRun::groupHasLiveMembers(qint64 pgid)
{
    if (pgid < 1)
        return false;
    // No process at all in the group, not even an unreaped one: nothing to walk /proc for,
    // which is the usual case once a run has ended.
    if (::kill(static_cast<pid_t>(-pgid), 0) != 0 && errno == ESRCH)
        return false;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        const QList<QByteArray> fields = statFields(pid);
        if (fields.size() < 3)
            continue;
        if (fields.at(2).toLongLong() == pgid && fields.at(0) != "Z" && fields.at(0) != "X")
            return true;
    }
    return false;
}

void ProcessRun::take(const QByteArray &data, Capture &capture, const OutputCallback &callback)
{
    if (data.isEmpty())
        return;
    capture.total += data.size();
    QByteArrayView rest = data;
    const qsizetype room = std::max<qsizetype>(0, m_captureLimit - capture.head.size());
    if (room > 0) {
        const QByteArrayView kept = rest.first(std::min(room, rest.size()));
        capture.head.append(kept);
        rest = rest.sliced(kept.size());
        const QString text = capture.decoder.decode(kept);
        if (!text.isEmpty() && callback)
            callback(text);
    }
    if (!rest.isEmpty())
        keepTail(rest, capture);
}

void ProcessRun::keepTail(QByteArrayView data, Capture &capture) const
{
    if (data.size() >= m_tailLimit) {
        capture.dropped += capture.tail.size() + data.size() - m_tailLimit;
        capture.tail = data.last(m_tailLimit).toByteArray();
        return;
    }
    capture.tail.append(data);
    // Trimmed only once it is two windows long, so each byte is moved at most once on its way
    // through instead of on every read.
    if (capture.tail.size() >= 2 * m_tailLimit) {
        const qsizetype excess = capture.tail.size() - m_tailLimit;
        capture.tail.remove(0, excess);
        capture.dropped += excess;
    }
}

void ProcessRun::readStandardOutput()
{
    take(m_process->readAllStandardOutput(), m_stdout, m_onStdout);
}

void ProcessRun::readStandardError()
{
    take(m_process->readAllStandardError(), m_stderr, m_onStderr);
}

void ProcessRun::finish(int exitCode, QProcess::ExitStatus status)
{
    readStandardOutput();
    readStandardError();
    m_result.exitCode = exitCode;
    m_result.crashed = status == QProcess::CrashExit;
    m_result.stopped = m_stopped;
    settle(m_stdout, m_result.standardOutput, m_result.standardOutputTail, m_result.droppedStdoutBytes,
        m_result.stdoutBytes);
    settle(m_stderr, m_result.standardError, m_result.standardErrorTail, m_result.droppedStderrBytes,
        m_result.stderrBytes);
    complete();
}

void ProcessRun::settle(Capture &capture, QString &text, QString &tail, qint64 &dropped, qint64 &total) const
{
    if (capture.tail.size() > m_tailLimit) {
        const qsizetype excess = capture.tail.size() - m_tailLimit;
        capture.tail.remove(0, excess);
        capture.dropped += excess;
    }
    total = capture.total;
    dropped = capture.dropped;
    if (capture.dropped == 0) {
        // Nothing lost: the head and the tail are one text, decoded in one piece so no
        // character is lost to a read boundary.
        capture.head.append(capture.tail);
        text = QString::fromUtf8(capture.head);
        tail.clear();
        return;
    }
    // Each cut leaves out the character it split: the head's last, the tail's first.
    const QByteArrayView head = capture.head;
    text = QString::fromUtf8(head.chopped(Text::incompleteUtf8Tail(head)));
    QByteArrayView rest = capture.tail;
    for (int i = 0; i < 3 && !rest.isEmpty() && (uchar(rest.front()) & 0xC0) == 0x80; ++i)
        rest = rest.sliced(1);
    tail = QString::fromUtf8(rest);
}

void ProcessRun::failToStart()
{
    m_launchError = m_process->errorString();
    complete();
}

void ProcessRun::complete()
{
    if (m_done)
        return;
    m_done = true;
    Q_EMIT completed();
}

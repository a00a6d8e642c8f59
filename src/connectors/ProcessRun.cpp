#include "connectors/ProcessRun.h"

#include <QDir>
#include <QFile>

#include <csignal>
#include <sys/prctl.h>
#include <sys/types.h>
#include <unistd.h>

ProcessRun::ProcessRun(QString id, OutputCallback onStdout, OutputCallback onStderr, QObject *parent)
    : QObject(parent)
    , m_id(std::move(id))
    , m_onStdout(std::move(onStdout))
    , m_onStderr(std::move(onStderr))
    , m_process(new QProcess(this))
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

bool ProcessRun::groupHasLiveMembers(qint64 pgid)
{
    if (pgid < 1)
        return false;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        entry.toLongLong(&numeric);
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid pgrp ...": comm may hold spaces and parentheses.
        const QByteArray line = stat.readAll();
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 3)
            continue;
        if (fields.at(2).toLongLong() == pgid && fields.at(0) != "Z" && fields.at(0) != "X")
            return true;
    }
    return false;
}

void ProcessRun::readStandardOutput()
{
    const QByteArray data = m_process->readAllStandardOutput();
    if (data.isEmpty())
        return;
    m_stdout.append(data);
    const QString text = m_stdoutDecoder.decode(data);
    if (!text.isEmpty() && m_onStdout)
        m_onStdout(text);
}

void ProcessRun::readStandardError()
{
    const QByteArray data = m_process->readAllStandardError();
    if (data.isEmpty())
        return;
    m_stderr.append(data);
    const QString text = m_stderrDecoder.decode(data);
    if (!text.isEmpty() && m_onStderr)
        m_onStderr(text);
}

void ProcessRun::finish(int exitCode, QProcess::ExitStatus status)
{
    readStandardOutput();
    readStandardError();
    m_result.exitCode = exitCode;
    m_result.crashed = status == QProcess::CrashExit;
    // The whole is decoded in one piece, so no character is lost to a read boundary.
    m_result.standardOutput = QString::fromUtf8(m_stdout);
    m_result.standardError = QString::fromUtf8(m_stderr);
    complete();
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

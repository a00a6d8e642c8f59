#pragma once

#include "connectors/ProcessResult.h"

#include <QByteArray>
#include <QObject>
#include <QProcess>
#include <QStringDecoder>

#include <functional>
#include <optional>

// One child process of the process manager: launched in a process group of its own, its output
// streamed to callbacks and collected as bytes (a head and a tail window per stream, see
// ProcessResult), its end announced once through `completed`.
// Lives on the thread that created it; the callbacks are called there.
class ProcessRun final : public QObject
{
    Q_OBJECT

public:
    using OutputCallback = std::function<void(const QString &)>;

    // `captureLimit`: the head kept of each stream; the callbacks hear nothing past it.
    // `tailLimit`: the most bytes kept of each stream's latest output past the head; what falls
    // between the two is read and dropped.
    ProcessRun(QString id, OutputCallback onStdout, OutputCallback onStderr, qsizetype captureLimit,
        qsizetype tailLimit, QObject *parent = nullptr);
    ~ProcessRun() override;

    // Launches the child. Standard input is the null device, or, when `input` is given, a pipe
    // that receives it and is then closed. A failed launch completes the run with
    // `launchError()` set, possibly before this returns.
    void start(const QString &command, const QStringList &args, const QString &workingDirectory,
        const QProcessEnvironment &environment, const std::optional<QByteArray> &input);

    const QString &id() const { return m_id; }
    // The child's process id, which is also its process group id; 0 when it never started.
    qint64 pid() const { return m_pid; }
    bool isRunning() const;
    bool isDone() const { return m_done; }
    const ProcessResult &result() const { return m_result; }
    const std::optional<QString> &launchError() const { return m_launchError; }

    // The process manager stopped this run; its result says so whatever the exit code.
    void markStopped() { m_stopped = true; }

    // Sends `signal` to the child's process group and to the child itself.
    void signalTree(int signal) const;

    // Blocks for at most `msecs` while the child runs; used only on the quit path.
    void waitForFinished(int msecs);

    // Makes the child of `process` lead a process group of its own, so one signal reaches it
    // and everything it starts, with SIGPIPE at its default as a tool expects. The child gets
    // SIGTERM when the thread that starts it ends (the application dying included), so that
    // thread must wait for the child's end.
    static void leadOwnGroup(QProcess &process);

    // True while any process of group `pgid` is alive (zombies do not count).
    static bool groupHasLiveMembers(qint64 pgid);

    // The start time of process `pid` as the kernel records it (field 22 of /proc/<pid>/stat,
    // in clock ticks since boot); empty when the process is gone. With the pid it names one
    // process for good: a reused pid has another start time.
    static QByteArray startTime(qint64 pid);

Q_SIGNALS:
    void completed();

private:
    // One stream's capture: the head, the rolling tail window past it, the decoder for the
    // callback, what was written and what was dropped.
    struct Capture
    {
        QByteArray head;
        // Between one and two windows long while the child runs; cut to one at the end.
        QByteArray tail;
        // Stateful so a character split across two reads reaches the callback whole.
        QStringDecoder decoder {QStringDecoder::Utf8};
        qint64 total = 0;
        qint64 dropped = 0;
    };

    void take(const QByteArray &data, Capture &capture, const OutputCallback &callback);
    void keepTail(QByteArrayView data, Capture &capture) const;
    // Sets the stream's texts and counts in the result.
    void settle(Capture &capture, QString &text, QString &tail, qint64 &dropped, qint64 &total) const;
    void readStandardOutput();
    void readStandardError();
    void finish(int exitCode, QProcess::ExitStatus status);
    void failToStart();
    void complete();

    QString m_id;
    OutputCallback m_onStdout;
    OutputCallback m_onStderr;
    QProcess *m_process;
    qint64 m_pid = 0;
    qsizetype m_captureLimit;
    qsizetype m_tailLimit;
    Capture m_stdout;
    Capture m_stderr;
    bool m_stopped = false;
    bool m_done = false;
    ProcessResult m_result;
    std::optional<QString> m_launchError;
};

#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QProcess;

// Ends the process groups of the tool runs when this application ends by any means, the quit
// path, a crash or SIGKILL alike.
//
// A small shell process of its own, in a process group of its own, reads the groups to watch
// from a pipe that only this application holds open. When the application is gone the kernel
// closes the pipe: the watchdog sends SIGTERM to every group it still watches, SIGKILL two
// seconds later to what is left, removes the run folder it was given and exits. A tool's own
// children may ignore SIGTERM, outlive the tool, or both; nothing else would reach them once the
// application has died (the tool itself gets SIGTERM from the kernel as its parent-death signal).
//
// Each group is named with its leader's start time, so a group whose number the system has since
// given to someone else's process is left alone. Lives on the thread that created it.
class RunWatchdog final : public QObject
{
    Q_OBJECT

public:
    // `runFolder`: removed with its content when the application ends; may be empty.
    explicit RunWatchdog(QString runFolder, QObject *parent = nullptr);
    // Lets the watchdog do its work now, as if the application had ended, and waits briefly for it.
    ~RunWatchdog() override;

    // Starts watching group `pgid`, whose leader started at `leaderStartTime` (see
    // ProcessRun::startTime). The watchdog is started on first use; when it cannot run, the
    // failure is logged once and runs go unwatched.
    void watch(qint64 pgid, const QByteArray &leaderStartTime);
    // Stops watching group `pgid` (its last member has ended).
    void forget(qint64 pgid);

private:
    bool ensureStarted();
    void send(const QByteArray &line);

    QString m_runFolder;
    QProcess *m_process = nullptr;
    bool m_failed = false;
};

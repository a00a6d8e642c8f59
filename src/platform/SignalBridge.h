#pragma once

#include <QList>
#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP (or the given signals) into a Qt signal on the event loop, so
// that a session log-out or a kill runs the application's ordinary quit path (stopping the
// child processes) instead of ending the process in the middle of anything.
//
// The handler only writes the signal number into a pipe (the one thing safe to do there); a
// socket notifier reads it on the thread of this object. One bridge per process; the previous
// handlers come back when it is destroyed.
class SignalBridge : public QObject
{
    Q_OBJECT

public:
    static QList<int> quitSignals();

    explicit SignalBridge(QList<int> signalNumbers = quitSignals(), QObject *parent = nullptr);
    ~SignalBridge() override;

    bool isActive() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void received(int signalNumber);

private:
    void drain();

    QList<int> m_signals;
    QSocketNotifier *m_notifier = nullptr;
};

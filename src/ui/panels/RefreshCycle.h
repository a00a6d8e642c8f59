#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

// A panel's reload cycle: while active, `reload` runs at once and then every interval; a tick
// that finds the last reload still `busy` starts none. Inactive, nothing runs. GUI thread only.
class RefreshCycle : public QObject
{
    Q_OBJECT

public:
    RefreshCycle(std::chrono::milliseconds interval, std::function<void()> reload, std::function<bool()> busy,
        QObject *parent = nullptr);

    std::chrono::milliseconds interval() const { return m_timer.intervalAsDuration(); }
    bool isActive() const { return m_active; }
    void setActive(bool active);
    // While active: a reload now and the interval counted from now (a new session was selected).
    void restart();

private:
    QTimer m_timer;
    std::function<void()> m_reload;
    std::function<bool()> m_busy;
    bool m_active = false;
};

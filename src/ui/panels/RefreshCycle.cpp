/*
 * Drives a QTimer that calls reload on every tick while active, skipping a tick when busy reports
 * true; setActive(true) and restart start the interval anew and reload at once, and
 * setActive(false) stops the timer.
 */
#include "ui/panels/RefreshCycle.h"

RefreshCycle::RefreshCycle(std::chrono::milliseconds interval, std::function<void()> reload,
    std::function<bool()> busy, QObject *parent)
    : QObject(parent)
    , m_reload(std::move(reload))
    , m_busy(std::move(busy))
{
    m_timer.setInterval(interval);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        if (!m_busy())
            m_reload();
    });
}

void RefreshCycle::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    if (!active) {
        m_timer.stop();
        return;
    }
    restart();
}

void RefreshCycle::restart()
{
    if (!m_active)
        return;
    m_timer.start();
    m_reload();
}

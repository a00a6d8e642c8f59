/*
 * Runs each delayed action on a Qt single-shot timer, which drops the action if its context object
 * is destroyed first.
 */
#include "ui/chat/TimerDelayScheduler.h"

#include <QTimer>

void TimerDelayScheduler::schedule(
    std::chrono::milliseconds delay, QObject *context, std::function<void()> action)
{
    QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(action));
}

TimerDelayScheduler &TimerDelayScheduler::shared()
{
    static TimerDelayScheduler scheduler;
    return scheduler;
}

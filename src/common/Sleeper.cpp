#include "common/Sleeper.h"

#include <QCoro/QCoroTimer>

QCoro::Task<> TimerSleeper::sleep(std::chrono::milliseconds duration)
{
    if (duration.count() <= 0)
        co_return;
    // A precise timer: a coarse one (Qt's default) may end a pause up to 5 % early.
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.start(duration);
    // A named awaiter: GCC 12 destroys a temporary in a co_await expression twice.
    QCoro::Task<> fired = qCoro(timer).waitForTimeout();
    co_await std::move(fired);
}

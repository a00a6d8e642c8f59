#include "common/Sleeper.h"

#include <QCoro/QCoroTimer>

QCoro::Task<> TimerSleeper::sleep(std::chrono::milliseconds duration)
{
    if (duration.count() <= 0)
        co_return;
    co_await QCoro::sleepFor(duration);
}

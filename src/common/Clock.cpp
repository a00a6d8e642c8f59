/*
 * Production clock: UTC wall time, and monotonic milliseconds counted from the first monotonicMs
 * call, so its first result is near zero.
 */
#include "common/Clock.h"

#include <QElapsedTimer>

QDateTime SystemClock::now() const
{
    return QDateTime::currentDateTimeUtc();
}

qint64 SystemClock::monotonicMs() const
{
    static const QElapsedTimer origin = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return origin.elapsed();
}

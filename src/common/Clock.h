#pragma once

#include <QDateTime>

// Wall-clock and monotonic time, injected so tests control it.
class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0; // UTC
    virtual qint64 monotonicMs() const = 0; // only differences are meaningful
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override;
    qint64 monotonicMs() const override;
};

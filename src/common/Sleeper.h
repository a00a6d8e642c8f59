#pragma once

#include <QCoro/QCoroTask>

#include <chrono>

// Pauses a coroutine without blocking the thread. Injected so tests can skip the waits.
class Sleeper
{
public:
    virtual ~Sleeper() = default;
    virtual QCoro::Task<> sleep(std::chrono::milliseconds duration) = 0;
};

// Production pause on a precise Qt timer of the current thread: never shorter than asked.
class TimerSleeper final : public Sleeper
{
public:
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override;
};

#pragma once

#include "common/Clock.h"
#include "common/Sleeper.h"

#include <QList>
#include <QTimeZone>

// A sleeper that returns at once and records every requested pause.
class InstantSleeper final : public Sleeper
{
public:
    QCoro::Task<> sleep(std::chrono::milliseconds duration) override
    {
        m_requested.append(duration);
        co_return;
    }
    const QList<std::chrono::milliseconds> &requested() const { return m_requested; }

private:
    QList<std::chrono::milliseconds> m_requested;
};

// A clock that moves only when told to.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc()))
        : m_now(std::move(start))
    {
    }
    QDateTime now() const override { return m_now; }
    qint64 monotonicMs() const override { return m_monotonic; }
    void advance(qint64 ms)
    {
        m_now = m_now.addMSecs(ms);
        m_monotonic += ms;
    }

private:
    QDateTime m_now;
    qint64 m_monotonic = 0;
};

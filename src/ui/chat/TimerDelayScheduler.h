#pragma once

#include "ui/chat/DelayScheduler.h"

// The production scheduler: a single-shot Qt timer per call; nothing cancels an earlier one.
class TimerDelayScheduler final : public DelayScheduler
{
public:
    void schedule(std::chrono::milliseconds delay, QObject *context, std::function<void()> action) override;

    static TimerDelayScheduler &shared();
};

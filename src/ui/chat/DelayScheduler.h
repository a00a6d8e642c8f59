#pragma once

#include <QObject>

#include <chrono>
#include <functional>

// Runs an action later on the GUI thread, unless `context` is gone by then. Injected so that
// tests decide when delayed resets (such as "Copied" going back to "Copy") happen.
class DelayScheduler
{
public:
    virtual ~DelayScheduler() = default;
    virtual void schedule(std::chrono::milliseconds delay, QObject *context, std::function<void()> action)
        = 0;
};

#pragma once

// Thrown inside the engine to end a task early: the engine was shut down, the session the
// task works for is gone, or a run the task depends on was stopped. Never leaves an entry point.
struct EngineTaskEnded
{
    enum class Reason { ShutDown, SessionGone, Stopped };
    Reason reason;
    bool isShutDown() const { return reason == Reason::ShutDown; }
    // The reason as the engine's logs name it.
    const char *reasonText() const
    {
        switch (reason) {
        case Reason::ShutDown:
            return "shut down";
        case Reason::SessionGone:
            return "session gone";
        case Reason::Stopped:
            return "run stopped";
        }
        return "unknown";
    }
};

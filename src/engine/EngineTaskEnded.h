#pragma once

// Thrown inside the engine to end a task early: the engine was shut down, or the session the
// task works for is gone. Never leaves an entry point.
struct EngineTaskEnded
{
    enum class Reason { ShutDown, SessionGone };
    Reason reason;
    bool isShutDown() const { return reason == Reason::ShutDown; }
};

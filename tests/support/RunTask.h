/*
 * Drives a QCoro task to its end from ordinary test code: a wrapper coroutine awaits the task and
 * stores its value or exception, plus a done flag, through pointers into the caller's frame, and
 * spin() pumps a local event loop until that flag is set or the time runs out.
 */
#pragma once

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <exception>
#include <optional>
#include <stdexcept>

// Runs a coroutine to completion on a local event loop. Fails (throws) when it has not
// finished within `timeoutMs`; rethrows what the coroutine threw. Tests only.
namespace detail {
template<typename T>
QCoro::Task<> runTaskCapture(
    QCoro::Task<T> task, std::optional<T> *result, std::exception_ptr *error, bool *done)
{
    try {
        result->emplace(co_await std::move(task));
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

inline QCoro::Task<> runTaskCaptureVoid(QCoro::Task<> task, std::exception_ptr *error, bool *done)
{
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

inline void spin(const bool &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    while (!done) {
        if (timer.elapsed() > timeoutMs)
            throw std::runtime_error("runTask: the task did not finish in time");
        // Waits at most 20 ms for events, so the timeout is checked even when nothing arrives.
        loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    }
}
} // namespace detail

template<typename T> T runTask(QCoro::Task<T> task, int timeoutMs = 10000)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    // The wrapper is kept in a named local so it stays alive while the loop spins; the pointers it
    // holds point into this frame, which outlives the spin.
    auto wrapper = detail::runTaskCapture<T>(std::move(task), &result, &error, &done);
    detail::spin(done, timeoutMs);
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void runTask(QCoro::Task<> task, int timeoutMs = 10000)
{
    std::exception_ptr error;
    bool done = false;
    auto wrapper = detail::runTaskCaptureVoid(std::move(task), &error, &done);
    detail::spin(done, timeoutMs);
    if (error)
        std::rethrow_exception(error);
}

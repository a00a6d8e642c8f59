#pragma once

#include "connectors/ProcessLauncher.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

// One child process raced against a time limit.
struct TimedRun
{
    QString id;
    QString executable;
    QStringList arguments;
    std::optional<QString> cwd;
    std::optional<ProcessLauncher::Environment> environment;
    std::optional<QByteArray> input;
    std::chrono::milliseconds limit {0};
    // The error a run that reached its limit ends with.
    std::function<std::exception_ptr()> timeoutError;
};

// Runs `run` through `launcher`. A run that ends within the limit gives its result whatever its
// exit code. At the limit the run is asked to stop, its end is awaited (so nothing is left
// running) and `timeoutError` is thrown. A failed start is rethrown unchanged.
QCoro::Task<ProcessResult> runWithTimeout(ProcessLauncher *launcher, TimedRun run);

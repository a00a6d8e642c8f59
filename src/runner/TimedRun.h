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
    // The error a run that reached its limit ends with; it gets the last non-empty line the
    // tool wrote to standard error (cut to 300 characters; empty when there is none).
    std::function<std::exception_ptr(const QString &lastErrorLine)> timeoutError;
};

// Runs `run` through `launcher`. A run that ends within the limit gives its result whatever its
// exit code (a run stopped from outside comes back with `stopped` set). At the limit the run is
// asked to stop, its end is awaited (so nothing is left running) and `timeoutError` is thrown.
// A failed start is rethrown unchanged.
QCoro::Task<ProcessResult> runWithTimeout(ProcessLauncher *launcher, TimedRun run);

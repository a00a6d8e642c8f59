/*
 * Races one child process against a single-shot timer. If the timer fires first, it sets a shared
 * flag and cancels the run by id. The spawn is still awaited to its end, and then the caller's
 * timeout error is thrown, built from the last standard-error line.
 */
#include "runner/TimedRun.h"

#include "runner/ToolOutput.h"

#include <QTimer>

#include <memory>

QCoro::Task<ProcessResult> runWithTimeout(ProcessLauncher *launcher, TimedRun run)
{
    auto timedOut = std::make_shared<bool>(false);
    QTimer clock;
    clock.setSingleShot(true);
    clock.setTimerType(Qt::PreciseTimer);
    const QString id = run.id;
    QObject::connect(&clock, &QTimer::timeout, [launcher, id, timedOut] {
        *timedOut = true;
        launcher->cancel(id);
    });
    clock.start(run.limit);
    ProcessResult result = co_await launcher->spawn(
        run.id, run.executable, run.arguments, run.cwd, run.environment, [](const QString &) {},
        [](const QString &) {}, run.input);
    // Stopped before the flag is read, so a run that has already ended cannot be cancelled or
    // counted as timed out afterwards.
    clock.stop();
    if (*timedOut) {
        // Past the capture limit the last line is in the tail, when the tail has one.
        QString lastLine = ToolOutput::lastErrorLine(result.standardErrorTail);
        if (lastLine.isEmpty())
            lastLine = ToolOutput::lastErrorLine(result.standardError);
        std::rethrow_exception(run.timeoutError(lastLine));
    }
    co_return result;
}

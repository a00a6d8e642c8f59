#pragma once

#include "connectors/ProcessResult.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Starts and stops the command-line tools' child processes. ProcessManager is the production
// launcher; tests record the calls and script the outcomes.
class ProcessLauncher
{
public:
    using Environment = QHash<QString, QString>;
    using OutputCallback = std::function<void(const QString &)>;

    virtual ~ProcessLauncher() = default;

    // Runs `command` with `args` in `cwd`, with `env` laid over the cleaned environment and
    // `input` (when present) on standard input. Returns once the child has ended, also when it
    // was stopped. Throws when the child cannot be started.
    virtual QCoro::Task<ProcessResult> spawn(QString id, QString command, QStringList args,
        std::optional<QString> cwd, std::optional<Environment> env, OutputCallback onStdout,
        OutputCallback onStderr, std::optional<QByteArray> input = std::nullopt)
        = 0;
    // Asks the run to stop; an id that is not running is ignored. Does not wait.
    virtual void cancel(const QString &id) = 0;
};

// Not a test: a stand-in for the application that starts a tool the way the application does and
// then waits, so that a test can kill it without its quit path and watch what happens to the tool.
//
//   colloquin_tool_starter spawn|detect <tool> <argument>
//
// "spawn" starts the tool through the process manager on the main thread; "detect" runs it as
// detection does, on a worker thread. Either way the tool gets <argument> as its one argument.

#include "connectors/CLIDetector.h"
#include "connectors/ProcessManager.h"

#include <QCoreApplication>
#include <QtConcurrent/QtConcurrentRun>

#include <chrono>
#include <cstdio>
#include <optional>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fputs("usage: colloquin_tool_starter spawn|detect <tool> <argument>\n", stderr);
        return 2;
    }
    const QString &mode = args.at(1);
    const QString &tool = args.at(2);
    const QStringList toolArgs {args.at(3)};

    std::optional<QCoro::Task<ProcessResult>> spawned;
    QFuture<std::optional<QString>> detected;
    if (mode == QLatin1String("spawn")) {
        spawned.emplace(ProcessManager::shared().spawn(
            QStringLiteral("tool"), tool, toolArgs, std::nullopt, std::nullopt, nullptr, nullptr));
    } else if (mode == QLatin1String("detect")) {
        detected = QtConcurrent::run([tool, toolArgs] {
            return CLIDetector::runCapturingOutput(tool, toolArgs, std::chrono::minutes(5));
        });
    } else {
        std::fputs("unknown mode\n", stderr);
        return 2;
    }
    return app.exec();
}

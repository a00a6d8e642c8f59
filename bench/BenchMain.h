#pragma once

#include <QLoggingCategory>
#include <QtGlobal>

#include <benchmark/benchmark.h>

// The start every benchmark program shares.
namespace BenchMain {

// Widgets are drawn offscreen unless a platform is chosen. Before the application object.
inline void drawOffscreenByDefault()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// After the application object: our log lines off (a line per message or turn would time the
// terminal, not the work) and the benchmark flags read. False when a flag is unknown; the
// program then ends with 1.
inline bool initialize(int &argc, char **argv)
{
    QLoggingCategory::setFilterRules(QStringLiteral("colloquin.*=false"));
    benchmark::Initialize(&argc, argv);
    return !benchmark::ReportUnrecognizedArguments(argc, argv);
}

} // namespace BenchMain

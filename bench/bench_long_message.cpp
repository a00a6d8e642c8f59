// A very long message in the chat: building and laying out its row (800 px wide, offscreen) for
// a 1 MB tool output and for a 200 MB one stored before replies were capped, and the row after
// one press of its "show more" control. Each beside its floor in the same run: the text the row
// shows, laid out once as plain text with QTextLayout at the row's width. For comparison, the
// same 1 MB message laid out whole.
//
// Times are the GUI thread's CPU time, wall time beside it (the machine is shared).
//
// Targets: each row within 3x its floor, whatever the message's length. The program exits with
// 1 when one is missed.

#include "BenchMain.h"
#include "RatioReporter.h"
#include "ThreadCpuTime.h"
#include "ui/chat/MessageExcerpt.h"
#include "ui/chat/MessageRowLayout.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTextLayout>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>

namespace {

constexpr int kWidth = 800;
constexpr double kRowTarget = 3.0;

// A tool's output: numbered log lines with the markers Markdown reads (code spans and emphasis
// that never close, brackets, tags), some Japanese, and now and then a blank line.
QString toolOutput(qsizetype size)
{
    QString text;
    text.reserve(size + 200);
    for (int line = 0; text.size() < size; ++line) {
        switch (line % 6) {
        case 0:
            text += QStringLiteral("[%1] build `step_%1` <target> done in 12ms * cached\n").arg(line);
            break;
        case 1:
            text += QStringLiteral("警告: ファイル src/module_%1.cpp の 42 行目で未使用の変数 **tmp** があります\n").arg(line);
            break;
        case 2:
            text += QStringLiteral("  at Parser.parse (lib/parser.js:%1:17) [see](http://localhost/%1\n").arg(line);
            break;
        case 3:
            text += QStringLiteral("{\"id\": %1, \"name\": \"item_%1\", \"tags\": [\"a\", \"b\"], \"ok\": true}\n").arg(line);
            break;
        case 4:
            text += QStringLiteral("<div class=\"row\"><span>%1</span> ~ value_%1 ~~ </div>\n").arg(line);
            break;
        default:
            text += QLatin1Char('\n');
            break;
        }
    }
    return text;
}

Message messageOf(const QString &content)
{
    Message message;
    message.id = QStringLiteral("M");
    message.sessionId = QStringLiteral("S");
    message.role = MessageRole::Agent;
    message.agentId = QStringLiteral("A");
    message.content = content;
    message.createdAt = QStringLiteral("2026-01-01T10:00:00Z");
    return message;
}

const QString &oneMegabyte()
{
    static const QString text = toolOutput(1000000);
    return text;
}

const QString &twoHundredMegabytes()
{
    static const QString text = oneMegabyte().repeated(200);
    return text;
}

// The session the row is shown in: the user has a name, so the row looks for mentions of it.
const Session &sessionOf()
{
    static const Session session = [] {
        Session made;
        made.id = QStringLiteral("S");
        made.userName = QStringLiteral("たろう");
        Agent tool;
        tool.id = QStringLiteral("A");
        tool.name = QStringLiteral("Tool");
        made.agents.append(tool);
        return made;
    }();
    return session;
}

const QString &textOf(int megabytes)
{
    return megabytes == 200 ? twoHundredMegabytes() : oneMegabyte();
}

// Manual time: the GUI thread's CPU time; CPU and wall time also as counters (ms per iteration).
template<typename Work> void timed(benchmark::State &state, Work work)
{
    double cpuMs = 0;
    double wallMs = 0;
    for (auto _ : state) {
        QElapsedTimer wall;
        wall.start();
        const double cpu = threadCpuMs();
        work();
        const double spent = threadCpuMs() - cpu;
        state.SetIterationTime(spent / 1e3);
        cpuMs += spent;
        wallMs += wall.nsecsElapsed() / 1e6;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
    state.counters["wall_ms"] = benchmark::Counter(wallMs, benchmark::Counter::kAvgIterations);
}

// The floor: the text the row shows with `parts` parts, laid out once as plain text.
void floorBench(benchmark::State &state, int megabytes, int parts)
{
    const QString &text = textOf(megabytes);
    QString shown = text.left(MessageExcerpt::shownLength(text, parts));
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const QFont font = QApplication::font();
    timed(state, [&] {
        QTextLayout layout(shown, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(kWidth - 120);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        benchmark::DoNotOptimize(y);
    });
}

void rowBench(benchmark::State &state, int megabytes, int parts)
{
    const Message message = messageOf(textOf(megabytes));
    timed(state, [&] {
        // In a session where the user has a name: the row looks for mentions of it.
        MessageRowLayout row(MessageRowLayout::Inputs {message, QStringLiteral("Tool"), sessionOf().agents.first(),
            sessionOf(), QString(), parts, {}});
        benchmark::DoNotOptimize(row.layout(kWidth));
    });
}

void registerTimed(const std::string &name, std::function<void(benchmark::State &)> function, int iterations)
{
    benchmark::RegisterBenchmark(name.c_str(), std::move(function))
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(iterations)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
}

void printWall(const RatioReporter &reporter, const char *label, const std::string &measured,
    const std::string &floor)
{
    const double wall = reporter.counter(measured, "wall_ms");
    const double floorWall = reporter.counter(floor, "wall_ms");
    std::printf("%-38s cpu %9.2f ms  wall %9.2f ms  floor wall %9.2f ms  wall ratio %6.2fx\n", label,
        reporter.counter(measured, "cpu_ms"), wall, floorWall, floorWall > 0 ? wall / floorWall : -1.0);
}

} // namespace

int main(int argc, char **argv)
{
    BenchMain::drawOffscreenByDefault();
    QApplication app(argc, argv);
    if (!BenchMain::initialize(argc, argv))
        return 1;
    for (const int megabytes : {1, 200}) {
        // Appended piece by piece: "_" + std::to_string(...) trips a false -Wrestrict in GCC 12 at -O3.
        std::string size = "_";
        size += std::to_string(megabytes);
        size += "mb";
        registerTimed("long_message/first_part_floor" + size,
            [=](benchmark::State &state) { floorBench(state, megabytes, 1); }, 20);
        registerTimed("long_message/row" + size, [=](benchmark::State &state) { rowBench(state, megabytes, 1); }, 20);
        registerTimed("long_message/two_parts_floor" + size,
            [=](benchmark::State &state) { floorBench(state, megabytes, 2); }, 20);
        registerTimed("long_message/row_after_show_more" + size,
            [=](benchmark::State &state) { rowBench(state, megabytes, 2); }, 20);
    }
    // For comparison only: the 1 MB message laid out whole, as it was before.
    registerTimed("long_message/whole_row_1mb",
        [](benchmark::State &state) {
            const Message message = messageOf(oneMegabyte());
            timed(state, [&] {
                MessageRowLayout row(MessageRowLayout::Inputs {message, QStringLiteral("Tool"),
                    sessionOf().agents.first(), sessionOf(), QString(), 1000, {}});
                benchmark::DoNotOptimize(row.layout(kWidth));
            });
        },
        1);
    // Made before timing: the texts, and the fonts' first use (the CJK fallback among them).
    twoHundredMegabytes();
    MessageRowLayout(MessageRowLayout::Inputs {messageOf(oneMegabyte().left(20000)), QStringLiteral("Tool"),
                         sessionOf().agents.first(), sessionOf(), QString(), 1, {}})
        .layout(kWidth);

    RatioReporter reporter({
        {"row of a 1 MB message", "long_message/row_1mb", "long_message/first_part_floor_1mb", kRowTarget},
        {"row of a 200 MB message", "long_message/row_200mb", "long_message/first_part_floor_200mb", kRowTarget},
        {"1 MB row after \"show more\"", "long_message/row_after_show_more_1mb",
            "long_message/two_parts_floor_1mb", kRowTarget},
        {"200 MB row after \"show more\"", "long_message/row_after_show_more_200mb",
            "long_message/two_parts_floor_200mb", kRowTarget},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const bool met = reporter.printRatios();
    std::printf("\n");
    printWall(reporter, "row of a 1 MB message", "long_message/row_1mb", "long_message/first_part_floor_1mb");
    printWall(reporter, "row of a 200 MB message", "long_message/row_200mb", "long_message/first_part_floor_200mb");
    printWall(reporter, "1 MB row after \"show more\"", "long_message/row_after_show_more_1mb",
        "long_message/two_parts_floor_1mb");
    printWall(reporter, "200 MB row after \"show more\"", "long_message/row_after_show_more_200mb",
        "long_message/two_parts_floor_200mb");
    std::printf("%-38s cpu %9.2f ms  wall %9.2f ms  (compare, no target)\n", "the 1 MB message laid out whole",
        reporter.counter("long_message/whole_row_1mb", "cpu_ms"),
        reporter.counter("long_message/whole_row_1mb", "wall_ms"));
    return met ? 0 : 1;
}

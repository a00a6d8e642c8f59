// Pasting a long text into the chat's composer (the real message input over a real chat view
// model, 800 px wide, offscreen): 10 MB of log lines, and 10 MB in a few very long lines. A
// paste runs from the paste command until every event it caused is handled; then one character
// is typed at its end. Each beside its floor in the same run: the same text inserted as plain
// text, and the same keystroke, in a bare QPlainTextEdit with the composer's wrapping, which is
// what Qt itself costs.
//
// Times are the GUI thread's CPU time, wall time beside it (the machine is shared).
//
// Targets: each paste within 1.2x its floor and about a second (1,500 ms) of CPU; a keystroke
// after it within 4x its floor (a fraction of a millisecond: the composer reads the 2,048
// characters around the caret on every change). The program exits with 1 when one is missed.

#include "BenchMain.h"
#include "IdleChatServices.h"
#include "RatioReporter.h"
#include "ThreadCpuTime.h"
#include "common/MemoryRelease.h"
#include "ui/chat/ComposerTextEdit.h"
#include "ui/chat/MessageInputView.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPlainTextEdit>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr qsizetype kPasteSize = 10 * 1000 * 1000;
constexpr double kPasteTarget = 1.2;
constexpr double kPasteTargetMs = 1500;
constexpr double kKeyTarget = 4.0;

// Lines of a build log, 60 to 90 characters each.
QString logLines(qsizetype size)
{
    QString text;
    text.reserve(size + 200);
    for (int line = 0; text.size() < size; ++line)
        text += QStringLiteral("2026-01-01 10:%1 [INFO] worker-%2 finished task_%3 in %4 ms (cache hit)\n")
                    .arg(line % 60, 2, 10, QLatin1Char('0'))
                    .arg(line % 8)
                    .arg(line)
                    .arg(line % 997);
    return text;
}

// A few lines of a megabyte or more each, as minified data has.
QString longLines(qsizetype size)
{
    QString line;
    for (int item = 0; line.size() < size / 4; ++item)
        line += QStringLiteral("{\"id\":%1,\"name\":\"item_%1\",\"ok\":true},").arg(item);
    line += QLatin1Char('\n');
    return line.repeated(4);
}

const QString &textOf(bool longLines)
{
    static const QString lines = logLines(kPasteSize);
    static const QString longOnes = ::longLines(kPasteSize);
    return longLines ? longOnes : lines;
}

void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

struct Fixture
{
    IdleChatServices services;
    std::unique_ptr<ChatViewModel> chat;
    std::unique_ptr<MessageInputView> input;
    std::unique_ptr<QPlainTextEdit> bare;
};

Fixture &fixture()
{
    static Fixture *f = [] {
        auto *made = new Fixture;
        made->services.open();
        made->chat = std::make_unique<ChatViewModel>(made->services.services());
        made->input = std::make_unique<MessageInputView>(*made->chat, ComposerEnvironment {});
        made->input->resize(800, 120);
        made->input->show();
        made->bare = std::make_unique<QPlainTextEdit>();
        made->bare->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        made->bare->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        made->bare->resize(700, 110);
        made->bare->show();
        settle();
        return made;
    }();
    return *f;
}

QPlainTextEdit *editorOf(bool composer)
{
    Fixture &f = fixture();
    return composer ? static_cast<QPlainTextEdit *>(f.input->editor()) : f.bare.get();
}

void typeCharacter(QPlainTextEdit *editor)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QCoreApplication::sendEvent(editor, &press);
    QCoreApplication::sendEvent(editor, &release);
}

// Manual time: the GUI thread's CPU time of `work` and the events it caused; CPU and wall time
// also as counters (ms per iteration).
template<typename Work> void timedOnce(benchmark::State &state, double *cpuMs, double *wallMs, Work work)
{
    QElapsedTimer wall;
    wall.start();
    const double cpu = threadCpuMs();
    work();
    settle();
    const double spent = threadCpuMs() - cpu;
    state.SetIterationTime(spent / 1e3);
    *cpuMs += spent;
    *wallMs += wall.nsecsElapsed() / 1e6;
}

void setCounters(benchmark::State &state, double cpuMs, double wallMs)
{
    state.counters["cpu_ms"] = benchmark::Counter(cpuMs, benchmark::Counter::kAvgIterations);
    state.counters["wall_ms"] = benchmark::Counter(wallMs, benchmark::Counter::kAvgIterations);
}

void pasteBench(benchmark::State &state, bool composer, bool longLines)
{
    QPlainTextEdit *editor = editorOf(composer);
    QGuiApplication::clipboard()->setText(textOf(longLines));
    double cpuMs = 0;
    double wallMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        editor->clear();
        settle();
        // Every paste starts from memory given back to the system, as a first one does: whether
        // the last one's pages were kept would otherwise decide a good part of the time.
        releaseFreedMemory();
        state.ResumeTiming();
        // The floor inserts the text as plain text, as the composer does with a paste.
        if (composer)
            timedOnce(state, &cpuMs, &wallMs, [editor] { editor->paste(); });
        else
            timedOnce(state, &cpuMs, &wallMs,
                [editor] { editor->insertPlainText(QGuiApplication::clipboard()->text()); });
    }
    if (editor->document()->characterCount() < textOf(longLines).size())
        state.SkipWithError("the paste did not arrive");
    setCounters(state, cpuMs, wallMs);
}

void keystrokeBench(benchmark::State &state, bool composer, bool longLines)
{
    QPlainTextEdit *editor = editorOf(composer);
    // The composer holds the text as a paste or a restored draft leaves it.
    if (composer)
        fixture().input->setText(textOf(longLines));
    else
        editor->setPlainText(textOf(longLines));
    editor->moveCursor(QTextCursor::End);
    settle();
    double cpuMs = 0;
    double wallMs = 0;
    for (auto _ : state)
        timedOnce(state, &cpuMs, &wallMs, [editor] { typeCharacter(editor); });
    setCounters(state, cpuMs, wallMs);
}

void registerTimed(const char *name, std::function<void(benchmark::State &)> function, int iterations)
{
    benchmark::RegisterBenchmark(name, std::move(function))
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond)
        ->Iterations(iterations)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
}

// Wall time beside CPU time, each against its floor's; false when a CPU figure exceeds its
// absolute target (ms).
bool printWall(const RatioReporter &reporter, const char *label, const char *measured, const char *floor,
    double targetMs)
{
    const double cpu = reporter.counter(measured, "cpu_ms");
    const double wall = reporter.counter(measured, "wall_ms");
    const double floorWall = reporter.counter(floor, "wall_ms");
    const bool met = cpu >= 0 && (targetMs < 0 || cpu <= targetMs);
    std::printf("%-38s cpu %9.1f ms  wall %9.1f ms  floor wall %9.1f ms  wall ratio %6.2fx", label, cpu, wall,
        floorWall, floorWall > 0 ? wall / floorWall : -1.0);
    if (targetMs >= 0)
        std::printf("  cpu target %.0f ms %s", targetMs, met ? "ok" : "MISSED");
    std::printf("\n");
    return met;
}

} // namespace

int main(int argc, char **argv)
{
    BenchMain::drawOffscreenByDefault();
    QApplication app(argc, argv);
    if (!BenchMain::initialize(argc, argv))
        return 1;
    for (const bool longLines : {false, true}) {
        const std::string text = longLines ? "long_lines" : "log_lines";
        for (const bool composer : {false, true}) {
            const std::string who = composer ? "" : "floor_";
            registerTimed(("composer_paste/" + who + "paste_" + text).c_str(),
                [=](benchmark::State &state) { pasteBench(state, composer, longLines); }, 2);
            registerTimed(("composer_paste/" + who + "keystroke_" + text).c_str(),
                [=](benchmark::State &state) { keystrokeBench(state, composer, longLines); }, 50);
        }
    }
    fixture();

    RatioReporter reporter({
        {"paste 10 MB of log lines", "composer_paste/paste_log_lines", "composer_paste/floor_paste_log_lines",
            kPasteTarget},
        {"a keystroke after it", "composer_paste/keystroke_log_lines", "composer_paste/floor_keystroke_log_lines",
            kKeyTarget},
        {"paste 10 MB in four long lines", "composer_paste/paste_long_lines",
            "composer_paste/floor_paste_long_lines", kPasteTarget},
        {"a keystroke after them", "composer_paste/keystroke_long_lines",
            "composer_paste/floor_keystroke_long_lines", kKeyTarget},
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    bool met = reporter.printRatios();
    std::printf("\n");
    met = printWall(reporter, "paste 10 MB of log lines", "composer_paste/paste_log_lines",
              "composer_paste/floor_paste_log_lines", kPasteTargetMs)
        && met;
    printWall(reporter, "a keystroke after it", "composer_paste/keystroke_log_lines",
        "composer_paste/floor_keystroke_log_lines", -1);
    met = printWall(reporter, "paste 10 MB in four long lines", "composer_paste/paste_long_lines",
              "composer_paste/floor_paste_long_lines", kPasteTargetMs)
        && met;
    printWall(reporter, "a keystroke after them", "composer_paste/keystroke_long_lines",
        "composer_paste/floor_keystroke_long_lines", -1);
    return met ? 0 : 1;
}

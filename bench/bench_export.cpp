// The export of a 5,000-message session (five agents, Japanese and English, mentions, code,
// reactions, execution times), per format: making the document with its character count and
// preview, as the export sheet's worker does, beside writing the same bytes with QSaveFile in
// the same run. Targets: Markdown and HTML within 15x the write, minutes within 50x (its few
// kilobytes make a small floor). Wall and CPU time are both printed; the write's floor is
// mostly waiting for the disk, so its CPU figure is small and the CPU ratio is shown for
// reference beside the wall ratio the targets are set on.
//
// Also, offscreen, the longest gap of a 1 ms GUI-thread timer while the export sheet opens on
// that session and steps through the three formats, beside one frame (16 ms).
//
// The program exits with 1 when a target is missed.

#include "BenchMain.h"
#include "RatioReporter.h"
#include "ThreadCpuTime.h"
#include "app/ToastManager.h"
#include "common/Clock.h"
#include "ui/ExportFixture.h"
#include "ui/chat/TimerDelayScheduler.h"
#include "ui/export/ExportSheet.h"
#include "ui/export/ExportSheetViewModel.h"
#include "ui/export/FormatButton.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

constexpr int kSessionMessages = 5000;
constexpr double kFrameMs = 16.0;

struct Fixture
{
    ExportFixture::LargeConversation conversation;
    ExportContext context;
    QTemporaryDir dir;
    std::map<int, QByteArray> bytes; // per format, for the write floor
};

Fixture &fixture()
{
    static Fixture *f = [] {
        auto *made = new Fixture;
        made->conversation = ExportFixture::largeConversation(kSessionMessages);
        made->context = {QLocale(QLocale::Japanese, QLocale::Japan), QTimeZone("Asia/Tokyo"),
            QDateTime::currentDateTimeUtc()};
        if (!made->dir.isValid())
            throw std::runtime_error("no temporary folder");
        for (const ExportFormat format : ExportFormat::allCases()) {
            made->bytes[format.value()] = ExportSheetViewModel::generate(
                made->conversation.session, made->conversation.messages, format, made->context)
                                              .document.toUtf8();
        }
        return made;
    }();
    return *f;
}

void generate(benchmark::State &state, ExportFormat format)
{
    Fixture &f = fixture();
    qsizetype characters = 0;
    for (auto _ : state) {
        const ExportSheetViewModel::Generated generated = ExportSheetViewModel::generate(
            f.conversation.session, f.conversation.messages, format, f.context);
        characters = generated.characterCount;
        benchmark::DoNotOptimize(generated.preview.size());
    }
    state.counters["characters"] = double(characters);
    state.counters["bytes"] = double(f.bytes[format.value()].size());
}

// The floor: the same bytes written atomically, as the sheet's save does.
void writeFloor(benchmark::State &state, ExportFormat format)
{
    Fixture &f = fixture();
    const QByteArray &bytes = f.bytes[format.value()];
    const QString path = f.dir.filePath(QStringLiteral("export-") + format.rawValue());
    for (auto _ : state) {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            state.SkipWithError("the write failed");
    }
}

// Until the sheet shows its document, running the event loop (and the probe timer).
void waitForDocument(ExportSheet &sheet)
{
    QElapsedTimer limit;
    limit.start();
    while (sheet.model().isGenerating() || sheet.isBuildingPreview()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (limit.elapsed() > 60000)
            throw std::runtime_error("the export did not finish");
    }
}

// The first sheet on a fresh process loads fonts and styles that the running application has
// long loaded for its chat; the same text is drawn once before measuring.
void warmUp()
{
    QLabel label(QStringLiteral("チャットのエクスポート Export 議事録 👍"));
    label.grab();
    QPlainTextEdit edit(QStringLiteral("**User** (14:06)\n\n長い段落のテキストです。"));
    edit.grab();
}

void sheetStall(benchmark::State &state)
{
    Fixture &f = fixture();
    SystemClock clock;
    ToastManager toasts;
    warmUp();
    double longestGapMs = 0;
    double longestBusyMs = 0;
    for (auto _ : state) {
        QWidget window;
        window.resize(1000, 760);
        window.show();
        QCoreApplication::processEvents();

        QElapsedTimer sinceTick;
        double cpuAtTick = threadCpuMs();
        double gap = 0;
        double busy = 0;
        QTimer probe;
        probe.setTimerType(Qt::PreciseTimer);
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const double cpu = threadCpuMs();
            gap = std::max(gap, sinceTick.nsecsElapsed() / 1e6);
            busy = std::max(busy, cpu - cpuAtTick);
            sinceTick.restart();
            cpuAtTick = cpu;
        });
        sinceTick.start();
        probe.start();

        auto *sheet = ExportSheet::present(f.conversation.session, f.conversation.messages,
            {&clock, &toasts, &TimerDelayScheduler::shared()}, &window);
        waitForDocument(*sheet);
        for (const ExportFormat format :
            {ExportFormat::Markdown, ExportFormat::Html, ExportFormat::Minutes}) {
            sheet->formatButton(format.value())->click();
            waitForDocument(*sheet);
            // A few frames with the document shown.
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        sheet->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        probe.stop();
        longestGapMs = std::max(longestGapMs, gap);
        longestBusyMs = std::max(longestBusyMs, busy);
    }
    state.counters["longest_gap_ms"] = longestGapMs;
    state.counters["longest_busy_ms"] = longestBusyMs;
}

struct Figure
{
    const char *label, *format;
    double target;
};

const Figure kFigures[] = {{"markdown: make and count", "markdown", 15.0},
    {"html: make and count", "html", 15.0}, {"minutes: make and count", "minutes", 50.0}};

const char *verdict(bool met)
{
    return met ? "met" : "missed";
}

} // namespace

BENCHMARK_CAPTURE(generate, markdown, ExportFormat::Markdown)
    ->Name("export/markdown/generate")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(writeFloor, markdown, ExportFormat::Markdown)
    ->Name("export/markdown/write_floor")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(generate, html, ExportFormat::Html)
    ->Name("export/html/generate")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(writeFloor, html, ExportFormat::Html)
    ->Name("export/html/write_floor")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(generate, minutes, ExportFormat::Minutes)
    ->Name("export/minutes/generate")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(writeFloor, minutes, ExportFormat::Minutes)
    ->Name("export/minutes/write_floor")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(sheetStall)
    ->Name("export/sheet_stall")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    BenchMain::drawOffscreenByDefault();
    QApplication app(argc, argv);
    if (!BenchMain::initialize(argc, argv))
        return 1;
    fixture();

    std::vector<RatioReporter::Pair> pairs;
    std::vector<std::string> names; // keeps the strings the pairs point into
    names.reserve(2 * std::size(kFigures));
    for (const Figure &figure : kFigures) {
        names.push_back(std::string("export/") + figure.format + "/generate");
        names.push_back(std::string("export/") + figure.format + "/write_floor");
        pairs.push_back({figure.label, names[names.size() - 2].c_str(), names.back().c_str(), figure.target,
            BenchReport::Basis::Wall});
    }
    RatioReporter reporter(pairs);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Judged on wall time: the write's floor is mostly the disk's.
    const bool met = reporter.printRatios();

    const double gap = reporter.counter("export/sheet_stall", "longest_gap_ms");
    const double busy = reporter.counter("export/sheet_stall", "longest_busy_ms");
    const bool smooth = gap >= 0 && gap <= kFrameMs;
    std::printf("\n%-52s %8.1f ms  (frame %.0f ms) %s\n",
        "sheet on 5,000 messages: longest GUI-thread gap, wall", gap, kFrameMs, verdict(smooth));
    std::printf("%-52s %8.1f ms  (frame %.0f ms) %s\n", "  the same, GUI-thread CPU time between two ticks",
        busy, kFrameMs, verdict(busy >= 0 && busy <= kFrameMs));
    return met && smooth ? 0 : 1;
}

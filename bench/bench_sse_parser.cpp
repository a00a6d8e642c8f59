// The event-stream reader sits on the hot path of every streamed reply: each byte of the body
// passes through it once. Measured on a body of 5,000 text deltas (event and data lines, CR LF
// line ends) fed in 1,400-byte pieces, one TCP segment's worth, beside a floor measured in the
// same run: the least any reader must do with the same pieces, find the line ends and decode
// each "data:" payload to text.
//
// Targets: the parser within 2x the floor's time (at least half its throughput) and at least
// 500 MB/s, both in CPU time. The program exits with 1 when one is missed.

#include "BenchMain.h"
#include "RatioReporter.h"
#include "clients/SSEParser.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int kEvents = 5000;
constexpr qsizetype kPiece = 1400;

const QByteArray &body()
{
    static const QByteArray bytes = [] {
        QByteArray stream;
        for (int i = 0; i < kEvents; ++i) {
            stream += "event: response.output_text.delta\r\n";
            stream += R"(data: {"type":"response.output_text.delta","delta":"token )" + QByteArray::number(i)
                + "\"}\r\n\r\n";
        }
        stream += "data: [DONE]\r\n\r\n";
        return stream;
    }();
    return bytes;
}

// The pieces as a network reply hands them over, made before the timing.
const QList<QByteArray> &pieces()
{
    static const QList<QByteArray> list = [] {
        QList<QByteArray> made;
        for (qsizetype offset = 0; offset < body().size(); offset += kPiece)
            made.append(body().mid(offset, kPiece));
        return made;
    }();
    return list;
}

void parser(benchmark::State &state)
{
    qsizetype events = 0;
    for (auto _ : state) {
        SSEParser parser;
        QList<SSEEvent> out;
        events = 0;
        const auto handOn = [&out, &events] {
            for (SSEEvent &event : out) {
                SSEEvent taken = std::move(event);
                benchmark::DoNotOptimize(taken);
                ++events;
            }
            out.clear();
        };
        for (const QByteArray &piece : pieces()) {
            parser.feed(piece, out);
            handOn();
        }
        parser.finish(out);
        handOn();
    }
    if (events != kEvents + 1)
        state.SkipWithError("wrong number of events");
    state.SetBytesProcessed(int64_t(state.iterations()) * body().size());
}

void lineSplitFloor(benchmark::State &state)
{
    for (auto _ : state) {
        QByteArray pending;
        QList<QString> payloads;
        const auto handOn = [&payloads] {
            for (QString &payload : payloads) {
                QString taken = std::move(payload);
                benchmark::DoNotOptimize(taken);
            }
            payloads.clear();
        };
        for (const QByteArray &piece : pieces()) {
            pending += piece;
            qsizetype start = 0;
            qsizetype end;
            while ((end = pending.indexOf('\n', start)) >= 0) {
                const QByteArrayView line = QByteArrayView(pending).sliced(start, end - start);
                if (line.startsWith("data: "))
                    payloads.append(QString::fromUtf8(line.sliced(6).chopped(line.endsWith('\r') ? 1 : 0)));
                start = end + 1;
            }
            pending.remove(0, start);
            handOn();
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * body().size());
}

} // namespace

BENCHMARK(lineSplitFloor)
    ->Name("sse/line_split_floor")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(parser)
    ->Name("sse/parser")
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    if (!BenchMain::initialize(argc, argv))
        return 1;
    RatioReporter reporter(
        {{"parse 5,000 deltas in 1,400-byte pieces", "sse/parser", "sse/line_split_floor", 2.0}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    reporter.printRatios();
    const Timing perIteration = reporter.timing("sse/parser"); // microseconds
    if (perIteration.cpu > 0) {
        const auto megabytesPerSecond = [](double microseconds) {
            return microseconds > 0 ? body().size() / microseconds : -1; // bytes per µs = MB/s
        };
        reporter.report().atLeast("parser throughput",
            {megabytesPerSecond(perIteration.cpu), megabytesPerSecond(perIteration.wall)}, 500, "MB/s");
    }
    return reporter.report().allMet() ? 0 : 1;
}

// The event-stream reader sits on the hot path of every streamed account reply: each byte of
// the body passes through it once. The baseline beside it does the least any reader must do
// with the same chunks: find the line ends and decode each "data:" payload to text. On the
// development machine an optimised build of the parser runs at about 200 MB/s, about a fifth of
// the baseline (it also decodes every line to check it) and thousands of times what a model
// streams; a ratio far above that points at a quadratic buffer or per-byte work.
#include "clients/SSEParser.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray deltaStream(int events)
{
    QByteArray body;
    for (int i = 0; i < events; ++i) {
        body += "event: response.output_text.delta\r\n";
        body += R"(data: {"type":"response.output_text.delta","delta":"token )" + QByteArray::number(i)
            + "\"}\r\n\r\n";
    }
    body += "data: [DONE]\r\n\r\n";
    return body;
}

void BM_SSEParserNetworkSizedChunks(benchmark::State &state)
{
    const QByteArray body = deltaStream(static_cast<int>(state.range(0)));
    constexpr qsizetype kChunk = 1400; // one TCP segment's worth
    for (auto _ : state) {
        SSEParser parser;
        QList<SSEEvent> events;
        for (qsizetype offset = 0; offset < body.size(); offset += kChunk)
            parser.feed(body.mid(offset, kChunk), events);
        parser.finish(events);
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * body.size());
}
BENCHMARK(BM_SSEParserNetworkSizedChunks)->Arg(100)->Arg(5000);

void BM_BaselineSplitLinesAndDecode(benchmark::State &state)
{
    const QByteArray body = deltaStream(static_cast<int>(state.range(0)));
    constexpr qsizetype kChunk = 1400;
    for (auto _ : state) {
        QByteArray pending;
        QList<QString> payloads;
        for (qsizetype offset = 0; offset < body.size(); offset += kChunk) {
            pending += body.mid(offset, kChunk);
            qsizetype start = 0;
            qsizetype end;
            while ((end = pending.indexOf('\n', start)) >= 0) {
                const QByteArrayView line = QByteArrayView(pending).sliced(start, end - start);
                if (line.startsWith("data: "))
                    payloads.append(QString::fromUtf8(line.sliced(6).chopped(line.endsWith('\r') ? 1 : 0)));
                start = end + 1;
            }
            pending.remove(0, start);
        }
        benchmark::DoNotOptimize(payloads);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * body.size());
}
BENCHMARK(BM_BaselineSplitLinesAndDecode)->Arg(100)->Arg(5000);

} // namespace

BENCHMARK_MAIN();

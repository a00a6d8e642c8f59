// The event-stream reader sits on the hot path of every streamed account reply: each byte of
// the body passes through it once. Baseline (Release build, the 8-core development machine):
// about 100 MB/s, thousands of times what a model streams; a large drop points at a quadratic
// buffer or per-byte allocation.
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

} // namespace

BENCHMARK_MAIN();

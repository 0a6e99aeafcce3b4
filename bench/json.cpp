// Baseline figure for the JSON layer: parse and write one event-sized record.
#include "platform/Json.h"

#include <benchmark/benchmark.h>

namespace {
// One event-sized record: details, fields with dates as text, and an image address; the parse
// benchmark reads it on every pass.
const char* kRecord =
    R"({"details":{"ID":1402,"post_title":"Corso di ecografia","post_status":"publish"},
"fields":{"tipologia_evento":["a1"],"data_inizio":"20261214","data_fine":"20261215","citta":"Roma"},
"image":{"medium":"https://example.invalid/a.jpg"}})";

void BM_ParseRecord(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::json::parse(kRecord));
}
BENCHMARK(BM_ParseRecord);

void BM_DumpRecord(benchmark::State& state) {
    // Parsed once, before the loop, so that only writing is timed; DoNotOptimize keeps each result
    // of dump from being dropped.
    auto value = platform::json::parse(kRecord);
    for (auto _ : state)
        benchmark::DoNotOptimize(platform::json::dump(value));
}
BENCHMARK(BM_DumpRecord);
} // namespace

BENCHMARK_MAIN();

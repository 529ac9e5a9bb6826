// Reading and writing back a full history file (5000 entries, the most the
// browser keeps); both should stay well under 5 ms.
#include "platform/json/test_records.h"

#include <benchmark/benchmark.h>

namespace {

using namespace parvello::json::testing;
namespace json = parvello::json;

// Builds linked chains of five visits. For i = 7 the visit_id is 8, journey_id is 7 - 2 + 1 = 6
// and predecessor_id is 7, the visit_id of the entry before; i = 5 starts the chain and has no
// predecessor.
HistoryFile make_history(std::size_t count) {
  HistoryFile file;
  for (std::size_t i = 0; i < count; ++i) {
    HistoryEntry e;
    e.url = "https://www.example-" + std::to_string(i % 97) + ".org/articles/" + std::to_string(i) +
            "/a-fairly-ordinary-page?ref=home&utm_source=feed";
    // The inner quotes must be escaped and the dash and accent are multi-byte UTF-8, so titles are
    // not one plain ASCII run.
    e.title = "Article number " + std::to_string(i) + " \xE2\x80\x94 \"quoted\" caf\xC3\xA9 news & updates";
    e.visited_at = 1765000000000ULL + i * 37000;
    e.visit_id = i + 1;
    e.journey_id = i - i % 5 + 1;
    if (i % 5 != 0) e.predecessor_id = i;
    e.window_id = i % 3 == 0 ? "main" : "window-2";
    e.tab_id = "tab-" + std::to_string(i % 40);
    file.entries.push_back(std::move(e));
  }
  return file;
}

void BM_ParseHistory5000(benchmark::State& state) {
  // Built before the loop, so generating and writing the history is not timed.
  const std::string text = json::write(make_history(5000));
  for (auto _ : state) {
    auto parsed = json::read<HistoryFile>(text);
    if (!parsed || parsed->entries.size() != 5000) state.SkipWithError("history did not parse");
    benchmark::DoNotOptimize(parsed);
  }
  // Total bytes over the run, from which the library reports throughput.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseHistory5000)->Unit(benchmark::kMillisecond);

void BM_WriteHistory5000(benchmark::State& state) {
  const HistoryFile file = make_history(5000);
  for (auto _ : state) {
    std::string text = json::write(file);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_WriteHistory5000)->Unit(benchmark::kMillisecond);

// Parses the same text as BM_ParseHistory5000 into a generic value, so the two times can be
// compared directly.
void BM_ParseHistory5000AsValue(benchmark::State& state) {
  const std::string text = json::write(make_history(5000));
  for (auto _ : state) {
    auto parsed = json::parse(text);
    benchmark::DoNotOptimize(parsed);
  }
}
BENCHMARK(BM_ParseHistory5000AsValue)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

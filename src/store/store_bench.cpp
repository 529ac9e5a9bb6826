// Recording one visit into a full history, the save of history.json included
// (flushed to the disk: the file before its rename, the folder after), beside
// the same save without the flushes, as it was written before.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "platform/fs/fs.h"
#include "platform/fs/test_dir.h"
#include "src/store/history.h"
#include "src/store/store.h"

namespace parvello {
namespace {

// A store whose history.json holds 5,000 visits, written once.
std::unique_ptr<Store> full_history(const fs::testing::TestDir& dir) {
  std::vector<HistoryEntry> entries;
  for (int i = 0; i < 5000; ++i)
    apply_page_visit(entries, {"https://example.com/some/page/" + std::to_string(i) + "?q=a+b", "main",
                               "tab-" + std::to_string(i % 40), std::nullopt},
                     1'700'000'000'000 + static_cast<std::uint64_t>(i));
  (void)fs::write_file_bytes(dir / "history.json", serialize_history_file(entries));
  return load_store(dir.path());
}

void BM_RecordVisitIntoFullHistory(benchmark::State& state) {
  fs::testing::TestDir dir;
  auto store = full_history(dir);
  std::uint64_t n = 0;
  for (auto _ : state) {
    record_page_visit(*store, {"https://example.org/next/" + std::to_string(n++), "main", "tab-3", std::nullopt});
  }
  state.counters["entries"] = static_cast<double>(get_history(*store).size());
}
BENCHMARK(BM_RecordVisitIntoFullHistory)->Unit(benchmark::kMillisecond);

// The same change and file, written to the temporary file and renamed with
// no flush: the figure the flushes are added to.
void BM_RecordVisitIntoFullHistoryWithoutFlushes(benchmark::State& state) {
  fs::testing::TestDir dir;
  auto store = full_history(dir);
  auto entries = get_history(*store);
  const auto path = dir / "history.json";
  const auto temp = dir / "history.json.tmp";
  std::uint64_t n = 0;
  for (auto _ : state) {
    apply_page_visit(entries, {"https://example.org/next/" + std::to_string(n++), "main", "tab-3", std::nullopt},
                     1'700'000'000'000 + n);
    auto copy = entries;
    benchmark::DoNotOptimize(fs::write_file_bytes(temp, serialize_history_file(copy)));
    std::rename(temp.c_str(), path.c_str());
  }
  state.counters["entries"] = static_cast<double>(entries.size());
}
BENCHMARK(BM_RecordVisitIntoFullHistoryWithoutFlushes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace parvello

BENCHMARK_MAIN();

// Recording one visit into a full history, the save of history.json included.
#include <benchmark/benchmark.h>

#include "platform/fs/test_dir.h"
#include "src/store/history.h"
#include "src/store/store.h"

namespace parvello {
namespace {

void BM_RecordVisitIntoFullHistory(benchmark::State& state) {
  fs::testing::TestDir dir;
  auto store = load_store(dir.path());
  for (int i = 0; i < 5000; ++i)
    record_page_visit(*store, {"https://example.com/some/page/" + std::to_string(i) + "?q=a+b",
                               "main", "tab-" + std::to_string(i % 40), std::nullopt});
  std::uint64_t n = 0;
  for (auto _ : state) {
    record_page_visit(*store, {"https://example.org/next/" + std::to_string(n++), "main", "tab-3", std::nullopt});
  }
  state.counters["entries"] = static_cast<double>(get_history(*store).size());
}
BENCHMARK(BM_RecordVisitIntoFullHistory)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace parvello

BENCHMARK_MAIN();

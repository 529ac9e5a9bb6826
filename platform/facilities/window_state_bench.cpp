// Reading and writing a window-state file of 100,000 entries: both linear.
#include <benchmark/benchmark.h>

#include "platform/facilities/window_state.h"
#include "platform/fs/test_dir.h"

namespace parvello::facilities {
namespace {

// Labels run from "window-0" to "window-(n-1)", so they are unique, as the serialiser requires.
// Members past `prev_y` keep their defaults: visible and decorated, not maximized.
WindowStates many(std::size_t n) {
  WindowStates states;
  for (std::size_t i = 0; i < n; ++i) {
    states.emplace_back("window-" + std::to_string(i), WindowGeometry{1100, 720, 10, 20, 10, 20});
  }
  return states;
}

// The entries are built before the loop, so the timing covers only serialising and writing. From
// the second iteration on, each write replaces the file of the one before.
void BM_WriteWindowStates(benchmark::State& state) {
  fs::testing::TestDir dir;
  const auto states = many(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(write_window_states(dir / ".window-state.json", states));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WriteWindowStates)->Arg(25'000)->Arg(50'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Complexity();

// One write ahead of the loop supplies the file, and each iteration then opens and parses it
// afresh.
void BM_ReadWindowStates(benchmark::State& state) {
  fs::testing::TestDir dir;
  (void)write_window_states(dir / ".window-state.json", many(static_cast<std::size_t>(state.range(0))));
  for (auto _ : state) benchmark::DoNotOptimize(read_window_states(dir / ".window-state.json"));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ReadWindowStates)->Arg(25'000)->Arg(50'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
}  // namespace parvello::facilities

BENCHMARK_MAIN();

// The session's costs as the data grows: one session save while closed.json
// holds 25, 2,500 and 25,000 records, and the start-up restore (the first
// window's `browser_ui_ready`, which reads session.json, fills its window and
// makes every further one) of 100, 1,000 and 10,000 one-tab windows. The
// fitted growth (BigO) and the time each record or window adds show whether
// each grows linearly.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/fs/fs.h"
#include "platform/fs/test_dir.h"
#include "src/store/closed_tabs.h"
#include "src/windows/session.h"
#include "tests/support/browser_test_app.h"

namespace parvello {
namespace {

using json::Object;
using json::Value;

void BM_SessionSaveWithClosedTabs(benchmark::State& state) {
  const auto records = static_cast<std::size_t>(state.range(0));
  fs::testing::TestDir dir;
  std::vector<ClosedTab> closed;
  for (std::size_t i = 0; i < records; ++i) {
    closed.push_back(ClosedTab{StoredAddress::kept("https://closed-" + std::to_string(i) + ".example/page"), "Closed page " + std::to_string(i),
                               i % 7, 1'700'000'000'000 + i, std::nullopt, i % 5 == 0, std::nullopt});
  }
  (void)fs::write_file_bytes(dir.path() / "closed.json", serialize_closed_tabs_file(closed));
  testing::WindowsApp app(dir.path());
  if (!app.start()) {
    state.SkipWithError("the application did not start");
    return;
  }
  for (int i = 0; i < 10; ++i) app.ok("main", "create_tab", Value(Object{{"url", "t" + std::to_string(i) + ".example"}}));
  for (auto _ : state) save_session(app.host());
  state.SetComplexityN(static_cast<std::int64_t>(records));
}
BENCHMARK(BM_SessionSaveWithClosedTabs)
    ->Arg(25)
    ->Arg(2'500)
    ->Arg(25'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

std::string session_of_windows(std::size_t windows) {
  std::string text = R"({"windows":[)";
  for (std::size_t i = 0; i < windows; ++i) {
    if (i) text += ',';
    text += R"({"tabs":[{"url":"https://site-)" + std::to_string(i) + R"(.example/","title":"Window )" +
            std::to_string(i) + R"(","active":true}]})";
  }
  return text + "]}";
}

void BM_StartupRestoreOfWindows(benchmark::State& state) {
  const auto windows = static_cast<std::size_t>(state.range(0));
  const std::string session = session_of_windows(windows);
  for (auto _ : state) {
    state.PauseTiming();
    auto dir = std::make_unique<fs::testing::TestDir>();
    (void)fs::write_file_bytes(dir->path() / "session.json", session);
    auto app = std::make_unique<testing::WindowsApp>(dir->path());
    if (!app->start()) {
      state.SkipWithError("the application did not start");
      break;
    }
    state.ResumeTiming();
    const Value outcome = app->ok("main", "browser_ui_ready");
    state.PauseTiming();
    if (outcome != Value("restored") || app->window_labels().size() != windows) {
      state.SkipWithError("the session was not restored whole");
      break;
    }
    app.reset();
    dir.reset();
    state.ResumeTiming();
  }
  state.SetComplexityN(static_cast<std::int64_t>(windows));
}
BENCHMARK(BM_StartupRestoreOfWindows)
    ->Arg(100)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime()  // the restore runs on the pool for blocking work
    ->Complexity(benchmark::oN);

}  // namespace
}  // namespace parvello

BENCHMARK_MAIN();

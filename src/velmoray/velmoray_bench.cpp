// Ad blocking with the real lists (the EasyList and EasyPrivacy snapshot in
// tests/data/adblock, cached in a folder as the browser keeps them):
//   - the first engine build at start (the folder read, the engine text, the
//     build, the managed state);
//   - a refresh's rebuild and exchange while requests are being judged, with
//     the longest time one request took during it;
//   - the cosmetic pass of the blocking pool for a probe of 4,000 names.
// The probe itself is timed in the page: src/browser/scripts/bench.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/fs/test_data.h"
#include "platform/fs/test_dir.h"
#include "platform/json/json.h"
#include "platform/json/records.h"
#include "src/velmoray/activity.h"
#include "src/velmoray/cosmetic.h"
#include "src/velmoray/velmoray_engine.h"
#include "src/velmoray/verdict_cache.h"

namespace {

using namespace parvello::velmoray;
using Clock = std::chrono::steady_clock;

std::string read_data(const std::string& name) { return parvello::fs::testing::read_test_data("adblock/" + name); }

// The browser's folder after a first refresh: both lists cached, no local list.
class ListFolder {
 public:
  ListFolder() {
    ok_ = write("easylist", read_data("easylist-20260714.txt")) &&
          write("easyprivacy", read_data("easyprivacy-20260714.txt"));
  }
  bool ok() const { return ok_; }
  const std::filesystem::path& path() const { return dir_.path(); }

 private:
  bool write(std::string_view name, const std::string& text) {
    return !text.empty() && parvello::fs::write_file_bytes(cached_list_path(dir_.path(), name), text).has_value();
  }
  parvello::fs::testing::TestDir dir_;
  bool ok_ = false;
};

const ListFolder& list_folder() {
  static const ListFolder folder;
  return folder;
}

// The first repetition is the process's first build, on a fresh heap, as at
// start; the later ones reuse memory the earlier builds gave back. For the
// start-up figure take the first repetition of a few runs.
void BM_FirstEngineBuild(benchmark::State& state) {
  const ListFolder& folder = list_folder();
  if (!folder.ok()) return state.SkipWithError("the list snapshot could not be cached");
  std::size_t rules = 0;
  for (auto _ : state) {
    Velmoray velmoray(build_velmoray_engine(folder.path()));
    rules = velmoray.read([](const parvello::filter::Engine& e) { return e.stats().network_rules; });
    benchmark::DoNotOptimize(velmoray);
  }
  state.counters["network_rules"] = static_cast<double>(rules);
}
BENCHMARK(BM_FirstEngineBuild)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);

// The requests of the corpus as the hook passes them on: documents and a
// request for the document's own address never reach the verdict.
struct HookRequest {
  std::string url, source, type;
};

const std::vector<HookRequest>& hook_requests() {
  static const std::vector<HookRequest> all = [] {
    std::vector<HookRequest> out;
    auto value = parvello::json::parse(read_data("matching-test-requests.json"));
    if (!value || !value->is_array()) return out;
    for (const auto& r : *value->as_array()) {
      const std::string* url = r["url"].as_string();
      const std::string* source = r["sourceUrl"].as_string();
      const std::string* type = r["type"].as_string();
      if (!url || !source || !type || *url == *source) continue;
      if (*type == "subdocument" || *type == "main_frame") continue;
      const bool xhr = *type == "xhr" || *type == "fetch";
      out.push_back({*url, *source, xhr ? "xmlhttprequest" : *type});
    }
    return out;
  }();
  return all;
}

double micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// The median, 99th and 99.9th percentiles and the longest of request times.
struct Spread {
  double median = 0, p99 = 0, p999 = 0, longest = 0;
  explicit Spread(std::vector<double> v) {
    if (v.empty()) return;
    std::sort(v.begin(), v.end());
    auto at = [&](double q) { return v[std::min(v.size() - 1, static_cast<std::size_t>(static_cast<double>(v.size()) * q))]; };
    median = at(0.5);
    p99 = at(0.99);
    p999 = at(0.999);
    longest = v.back();
  }
};

// One request thread judges the corpus over and over, as the main thread
// does for the tabs, each request timed. The refresh's steps run beside it:
// the rebuild (on the blocking pool in the browser), the exchange under the
// write lock, the old engine dropped on another thread, the generation
// advanced (every verdict cached before is void). Reported: the rebuild and
// exchange times, and the request times while they ran beside those of as
// long a stretch just before. On a shared machine the longest request time
// is mostly the request thread waiting for a processor: compare it with the
// one before.
void BM_RebuildAndSwapUnderRequests(benchmark::State& state) {
  const ListFolder& folder = list_folder();
  const auto& requests = hook_requests();
  if (!folder.ok() || requests.empty()) return state.SkipWithError("the list snapshot could not be read");

  Velmoray velmoray(build_velmoray_engine(folder.path()));
  VerdictCache cache;
  std::atomic<std::uint64_t> generation{0};
  const VerdictContext context{velmoray, cache, generation, nullptr};
  // The suffix list and the regular expressions are warm, as in a browser
  // that has been loading pages.
  for (const HookRequest& r : requests) (void)request_verdict(context, r.url, r.source, r.type, "GET");

  struct Sample {
    Clock::time_point start;
    Clock::duration took;
  };
  // One rebuild per repetition: the figures are that rebuild's.
  for (auto _ : state) {
    std::vector<Sample> samples;
    samples.reserve(1 << 20);
    std::atomic<bool> stop{false};
    std::thread judge([&] {
      std::size_t i = 0;
      while (!stop.load(std::memory_order_relaxed)) {
        const HookRequest& r = requests[i++ % requests.size()];
        const auto a = Clock::now();
        benchmark::DoNotOptimize(request_verdict(context, r.url, r.source, r.type, "GET"));
        samples.push_back({a, Clock::now() - a});
      }
    });
    // Long enough for a stretch before the rebuild as long as the rebuild.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));

    const auto t0 = Clock::now();
    auto built = std::make_shared<parvello::filter::Engine>(build_velmoray_engine(folder.path()));
    const auto t1 = Clock::now();
    std::shared_ptr<parvello::filter::Engine> replaced = velmoray.exchange(std::move(built));
    const auto t2 = Clock::now();
    std::thread drop([old = std::move(replaced)]() mutable { old.reset(); });
    generation.fetch_add(1);
    drop.join();
    const auto t3 = Clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t3 - t0).count());

    // The requests after the exchange are new to the generation: let a few
    // thousand of them through before stopping.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    judge.join();

    const auto window = t3 - t0;
    std::vector<double> during_times, before_times;
    for (const Sample& s : samples) {
      if (s.start >= t0 && s.start <= t3) during_times.push_back(micros(s.took));
      else if (s.start < t0 && s.start >= t0 - window) before_times.push_back(micros(s.took));
    }
    const Spread during(std::move(during_times)), before(std::move(before_times));
    state.counters["rebuild_ms"] = std::chrono::duration<double, std::milli>(t1 - t0).count();
    state.counters["exchange_us"] = micros(t2 - t1);
    state.counters["drop_ms"] = std::chrono::duration<double, std::milli>(t3 - t2).count();
    state.counters["req_median_us"] = during.median;
    state.counters["req_p999_us"] = during.p999;
    state.counters["req_longest_us"] = during.longest;
    state.counters["before_median_us"] = before.median;
    state.counters["before_p999_us"] = before.p999;
    state.counters["before_longest_us"] = before.longest;
  }
}
BENCHMARK(BM_RebuildAndSwapUnderRequests)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5);

// Names EasyList hides on any page: its generic "##.name" and "###name"
// rules, as (is class, name).
std::vector<std::pair<bool, std::string>> listed_names(std::size_t count) {
  std::vector<std::pair<bool, std::string>> out;
  const std::string text = read_data("easylist-20260714.txt");
  std::size_t at = 0;
  while (at < text.size() && out.size() < count) {
    std::size_t nl = text.find('\n', at);
    if (nl == std::string::npos) nl = text.size();
    std::string_view line(text.data() + at, nl - at);
    at = nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.starts_with("##.") && !line.starts_with("###")) continue;
    const std::string_view name = line.substr(3);
    const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
    if (plain) out.emplace_back(line[2] == '.', std::string(name));
  }
  return out;
}

// A probe's answer of 4,000 names (3,200 classes, 800 ids) for a page whose
// host has rules of its own; `hidden` of the names are ones EasyList hides.
std::string probe_answer(std::size_t hidden) {
  constexpr std::size_t kNames = 4000;
  std::vector<std::string> classes, ids;
  for (auto& [is_class, name] : listed_names(hidden)) (is_class ? classes : ids).push_back(std::move(name));
  for (std::size_t i = 0; classes.size() + ids.size() < kNames; ++i) {
    if (i % 5 == 4) ids.push_back("section-" + std::to_string(i));
    else classes.push_back("layout-cell-" + std::to_string(i));
  }
  return "{\"url\":" + parvello::json::write(std::string("https://www.timesnownews.com/india")) +
         ",\"classes\":" + parvello::json::write(classes) + ",\"ids\":" + parvello::json::write(ids) + "}";
}

// The pass of apply_cosmetic_filters once the probe's answer reached the
// pool: decoded, the selectors looked up, sorted and made unique under the
// read lock, counted for the tab, the injection script filled.
void BM_CosmeticPass4000Names(benchmark::State& state) {
  const ListFolder& folder = list_folder();
  if (!folder.ok()) return state.SkipWithError("the list snapshot could not be cached");
  static const Velmoray velmoray(build_velmoray_engine(folder.path()));
  const std::string answer = probe_answer(static_cast<std::size_t>(state.range(0)));
  std::size_t selectors = 0, script_bytes = 0;
  for (auto _ : state) {
    auto probe = read_cosmetic_probe(answer);
    if (!probe || probe->classes.size() + probe->ids.size() > kProbeNamesLimit) {
      return state.SkipWithError("the probe's answer did not decode");
    }
    const std::vector<std::string> chosen =
        velmoray.read([&](const parvello::filter::Engine& engine) { return cosmetic_selectors(engine, *probe); });
    process_activity_map().set_cosmetic_rules("tab-1", chosen.size());
    auto script = cosmetic_injection_script(probe->url, chosen);
    selectors = chosen.size();
    script_bytes = script ? script->size() : 0;
    benchmark::DoNotOptimize(script);
  }
  state.counters["answer_bytes"] = static_cast<double>(answer.size());
  state.counters["selectors"] = static_cast<double>(selectors);
  state.counters["script_bytes"] = static_cast<double>(script_bytes);
}
BENCHMARK(BM_CosmeticPass4000Names)->ArgName("hidden")->Arg(0)->Arg(400)->Arg(4000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// Build and match times of the engine over the real lists and requests. The
// side-by-side comparison with other engines is bench/filter/bench.mjs.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/filter/filter.h"
#include "platform/json/json.h"

namespace {

std::string read_data(const std::string& name) {
  std::ifstream in(std::string(PARVELLO_TESTDATA_DIR) + "/adblock/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

const std::string& list_text() {
  static const std::string text =
      read_data("easylist-20260714.txt") + "\n" + read_data("easyprivacy-20260714.txt");
  return text;
}

struct Row {
  std::string url, source, type;
};

const std::vector<Row>& rows() {
  static const std::vector<Row> all = [] {
    std::vector<Row> out;
    auto value = parvello::json::parse(read_data("matching-test-requests.json"));
    if (!value || !value->is_array()) return out;
    for (const auto& r : *value->as_array()) {
      const std::string* url = r["url"].as_string();
      const std::string* source = r["sourceUrl"].as_string();
      const std::string* type = r["type"].as_string();
      if (url && source && type) out.push_back({*url, *source, *type});
    }
    return out;
  }();
  return all;
}

void BM_Build(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(parvello::filter::Engine::build(list_text()));
}
BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond);

// Request creation and the network check, as the request hook does them.
void BM_CheckRequest(benchmark::State& state) {
  static const auto engine = parvello::filter::Engine::build(list_text());
  const auto& all = rows();
  std::size_t i = 0, blocked = 0;
  for (auto _ : state) {
    const Row& r = all[i++ % all.size()];
    auto request = parvello::filter::Request::create(r.url, r.source, r.type, "GET");
    if (request && engine.check_network(*request).matched) ++blocked;
  }
  benchmark::DoNotOptimize(blocked);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_CheckRequest);

void BM_CosmeticResources(benchmark::State& state) {
  static const auto engine = parvello::filter::Engine::build(list_text());
  const auto& all = rows();
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(engine.url_cosmetic_resources(all[i++ % all.size()].url));
}
BENCHMARK(BM_CosmeticResources);

}  // namespace

BENCHMARK_MAIN();

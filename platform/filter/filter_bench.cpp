// Build and match times of the engine over the real lists and requests. The
// side-by-side comparison with other engines is bench/filter/bench.mjs.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/filter/filter.h"
#include "platform/fs/test_data.h"
#include "platform/json/json.h"

namespace {

std::string read_data(const std::string& name) { return parvello::fs::testing::read_test_data("adblock/" + name); }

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

// The same lists plus 4,000 regular-expression rules that hold no whole
// token ("/[a-z]kabcd[0-9]/"): each is indexed by a piece of the literal it
// requires, so the check should cost about what BM_CheckRequest costs.
const std::string& tokenless_regex_list() {
  static const std::string text = [] {
    std::string out = list_text() + "\n";
    for (int i = 0; i < 4000; ++i) {
      std::string literal = "k";
      for (int n = i, k = 0; k < 4; ++k, n /= 26) literal.push_back(static_cast<char>('a' + n % 26));
      out += "/[a-z]" + literal + "[0-9]/\n";
    }
    return out;
  }();
  return text;
}

void BM_CheckRequestTokenlessRegexes(benchmark::State& state) {
  static const auto engine = parvello::filter::Engine::build(tokenless_regex_list());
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
BENCHMARK(BM_CheckRequestTokenlessRegexes);

void BM_CosmeticResources(benchmark::State& state) {
  static const auto engine = parvello::filter::Engine::build(list_text());
  const auto& all = rows();
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(engine.url_cosmetic_resources(all[i++ % all.size()].url));
}
BENCHMARK(BM_CosmeticResources);

}  // namespace

BENCHMARK_MAIN();

// Parse throughput over the real request corpus (every request URL and
// source URL), measured beside Node's URL in the same run: after the
// benchmarks, bench/url/url_bench.mjs times Node over the same list.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/fs/test_data.h"
#include "platform/json/json.h"
#include "platform/url/url.h"
#include "tests/support/test_paths.h"

namespace {

const std::string kCorpus = parvello::fs::testing::test_data_path("adblock/matching-test-requests.json");

std::vector<std::string> load_corpus() {
  std::vector<std::string> urls;
  auto value = parvello::json::parse(parvello::fs::testing::read_test_data("adblock/matching-test-requests.json"));
  if (!value || !value->is_array()) return urls;
  for (const auto& request : *value->as_array()) {
    for (const char* key : {"url", "sourceUrl"}) {
      if (const std::string* s = request[key].as_string()) urls.push_back(*s);
    }
  }
  return urls;
}

const std::vector<std::string>& corpus() {
  static const std::vector<std::string> urls = load_corpus();
  return urls;
}

const std::vector<std::string>& accepted_corpus() {
  static const std::vector<std::string> urls = [] {
    std::vector<std::string> accepted;
    for (const auto& u : corpus()) {
      if (parvello::url::parse(u)) accepted.push_back(u);
    }
    return accepted;
  }();
  return urls;
}

double g_ns_per_url = 0;
double g_ns_per_accepted_url = 0;

void parse_all(benchmark::State& state, const std::vector<std::string>& urls) {
  if (urls.empty()) {
    state.SkipWithError("the request corpus could not be read");
    return;
  }
  std::size_t accepted = 0;
  for (auto _ : state) {
    accepted = 0;
    for (const auto& u : urls) {
      auto parsed = parvello::url::parse(u);
      accepted += parsed.has_value() ? 1 : 0;
      benchmark::DoNotOptimize(parsed);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * urls.size()));
  state.counters["urls"] = static_cast<double>(urls.size());
  state.counters["accepted"] = static_cast<double>(accepted);
}

void BM_ParseCorpus(benchmark::State& state) { parse_all(state, corpus()); }
BENCHMARK(BM_ParseCorpus)->Unit(benchmark::kMillisecond);

// Only the URLs that parse, as a refusal costs Node an exception.
void BM_ParseAcceptedUrls(benchmark::State& state) { parse_all(state, accepted_corpus()); }
BENCHMARK(BM_ParseAcceptedUrls)->Unit(benchmark::kMillisecond);

// Records ns per URL for the comparison with Node printed after the run.
class Reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      const auto items = run.counters.find("items_per_second");
      if (items == run.counters.end() || items->second.value <= 0) continue;
      if (run.run_name.function_name == "BM_ParseCorpus") g_ns_per_url = 1e9 / items->second.value;
      if (run.run_name.function_name == "BM_ParseAcceptedUrls") g_ns_per_accepted_url = 1e9 / items->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

struct NodeFigures {
  double ns_per_url = 0;
  double ns_per_accepted_url = 0;
};

NodeFigures node_figures() {
  const std::string command = std::string("node ") + PARVELLO_SOURCE_DIR + "/bench/url/url_bench.mjs " + kCorpus;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  std::string output;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  if (pclose(pipe) != 0) return {};
  auto value = parvello::json::parse(output);
  if (!value) return {};
  return {(*value)["ns_per_url"].as_f64().value_or(0), (*value)["ns_per_accepted_url"].as_f64().value_or(0)};
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const NodeFigures node = node_figures();
  const auto line = [](const char* what, std::size_t count, double ours, double theirs) {
    std::printf("parse per URL, %s (%zu): parvello %.1f ns, Node URL %.1f ns", what, count, ours, theirs);
    if (ours > 0 && theirs > 0) std::printf(" (Node takes %.2fx as long)", theirs / ours);
    std::printf("\n");
  };
  line("whole corpus", corpus().size(), g_ns_per_url, node.ns_per_url);
  line("URLs that parse", accepted_corpus().size(), g_ns_per_accepted_url, node.ns_per_accepted_url);
  return 0;
}

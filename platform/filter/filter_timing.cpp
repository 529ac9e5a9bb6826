// Timing helper for the side-by-side benchmark (bench/filter): builds an
// engine from list files, checks requests read as tab-separated lines
// (url, source url, type) and prints JSON with the build time, the memory the
// engine keeps, and per request the verdict and the median time taken.
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/filter/filter.h"

namespace {

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  using Clock = std::chrono::steady_clock;
  int first = 1;
  int passes = 1;
  if (argc > 2 && std::string_view(argv[1]) == "--passes") {
    passes = std::max(1, std::atoi(argv[2]));
    first = 3;
  }
  if (argc < first + 2) {
    std::fprintf(stderr, "usage: filter_timing [--passes N] REQUESTS.tsv LIST...\n");
    return 2;
  }
  std::string text;
  for (int i = first + 1; i < argc; ++i) {
    text += read_file(argv[i]);
    text += '\n';
  }
  struct Row {
    std::string url, source, type;
  };
  std::vector<Row> rows;
  {
    std::ifstream in(argv[first], std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      std::size_t a = line.find('\t');
      std::size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
      if (b == std::string::npos) continue;
      rows.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
    }
  }

  const std::size_t heap_before = mallinfo2().uordblks;
  auto t0 = Clock::now();
  auto engine = parvello::filter::Engine::build(text);
  auto t1 = Clock::now();
  const std::size_t heap_after = mallinfo2().uordblks;

  // One untimed pass warms the caches and the suffix list, as the peers get;
  // then each request keeps the median of its timed passes.
  for (const Row& r : rows) {
    auto request = parvello::filter::Request::create(r.url, r.source, r.type, "GET");
    if (request) (void)engine.check_network(*request);
  }
  // What matching adds: the suffix list, regular-expression caches.
  const std::size_t heap_used = mallinfo2().uordblks;
  std::vector<std::vector<long long>> samples(rows.size());
  std::vector<int> verdicts(rows.size());
  for (int pass = 0; pass < passes; ++pass) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const Row& r = rows[i];
      auto s = Clock::now();
      auto request = parvello::filter::Request::create(r.url, r.source, r.type, "GET");
      bool blocked = request && engine.check_network(*request).matched;
      auto e = Clock::now();
      samples[i].push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(e - s).count());
      verdicts[i] = blocked ? 1 : 0;
    }
  }
  std::vector<long long> times;
  for (auto& v : samples) {
    std::sort(v.begin(), v.end());
    times.push_back(v[v.size() / 2]);
  }
  std::cout << "{\"build_ms\":" << std::chrono::duration<double, std::milli>(t1 - t0).count()
            << ",\"memory_bytes\":" << (heap_after - heap_before)
            << ",\"memory_in_use_bytes\":" << (heap_used - heap_before) << ",\"network_rules\":"
            << engine.stats().network_rules << ",\"cosmetic_rules\":" << engine.stats().cosmetic_rules
            << ",\"skipped\":" << engine.stats().skipped << ",\"times_ns\":[";
  for (std::size_t i = 0; i < times.size(); ++i) std::cout << (i ? "," : "") << times[i];
  std::cout << "],\"verdicts\":[";
  for (std::size_t i = 0; i < verdicts.size(); ++i) std::cout << (i ? "," : "") << verdicts[i];
  std::cout << "]}\n";
  return 0;
}

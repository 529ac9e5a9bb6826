// Timing helper for the side-by-side benchmark (bench/filter): the request
// hook's path for each request (type mapping, the document-URL test, the
// verdict cache, the engine) over the same lists and requests as
// filter_timing. Cold: the first sight of a request under a new engine
// generation (a cache miss, then the engine). Warm: the same request again
// right after (a cache hit). Prints JSON: build time, and per request the
// verdict and the median cold and warm times.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "src/velmoray/request_filter.h"
#include "src/velmoray/verdict_cache.h"

namespace {

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The resource context the engine of a webview reports for each type name.
parvello::host::ResourceContext context_of(std::string_view type) {
  using C = parvello::host::ResourceContext;
  if (type == "script") return C::Script;
  if (type == "image") return C::Image;
  if (type == "stylesheet") return C::Stylesheet;
  if (type == "xmlhttprequest") return C::XmlHttpRequest;
  if (type == "font") return C::Font;
  if (type == "media") return C::Media;
  if (type == "sub_frame" || type == "main_frame") return C::Document;
  return C::Other;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace parvello::velmoray;
  using Clock = std::chrono::steady_clock;
  int first = 1;
  int passes = 1;
  if (argc > 2 && std::string_view(argv[1]) == "--passes") {
    passes = std::max(1, std::atoi(argv[2]));
    first = 3;
  }
  if (argc < first + 2) {
    std::fprintf(stderr, "usage: velmoray_request_timing [--passes N] REQUESTS.tsv LIST...\n");
    return 2;
  }
  std::string text;
  for (int i = first + 1; i < argc; ++i) {
    text += read_file(argv[i]);
    text += '\n';
  }
  struct Row {
    std::string url, source, type;
    parvello::host::ResourceContext context;
  };
  std::vector<Row> rows;
  {
    std::ifstream in(argv[first], std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      std::size_t a = line.find('\t');
      std::size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
      if (b == std::string::npos) continue;
      std::string type = line.substr(b + 1);
      rows.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), type, context_of(type)});
    }
  }

  auto t0 = Clock::now();
  Velmoray engine(parvello::filter::Engine::build(text));
  auto t1 = Clock::now();
  VerdictCache cache;
  std::atomic<std::uint64_t> generation{0};
  const VerdictContext context{engine, cache, generation, nullptr};

  // The hook's decision, without the engine of a webview around it.
  auto hook = [&](const Row& r) {
    if (r.url == r.source) return false;
    const auto type = request_type_for(r.context);
    if (!type) return false;
    return request_verdict(context, r.url, r.source, *type, "GET");
  };
  // One untimed pass warms the suffix list and the regular expressions.
  for (const Row& r : rows) (void)hook(r);

  std::vector<std::vector<long long>> cold(rows.size()), warm(rows.size());
  std::vector<int> verdicts(rows.size());
  for (int pass = 0; pass < passes; ++pass) {
    generation.fetch_add(1);  // every request is new to this generation
    for (std::size_t i = 0; i < rows.size(); ++i) {
      auto a = Clock::now();
      const bool blocked = hook(rows[i]);
      auto b = Clock::now();
      (void)hook(rows[i]);
      auto c = Clock::now();
      cold[i].push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(b - a).count());
      warm[i].push_back(std::chrono::duration_cast<std::chrono::nanoseconds>(c - b).count());
      verdicts[i] = blocked ? 1 : 0;
    }
  }
  auto medians = [](std::vector<std::vector<long long>>& all) {
    std::vector<long long> out;
    for (auto& v : all) {
      std::sort(v.begin(), v.end());
      out.push_back(v[v.size() / 2]);
    }
    return out;
  };
  const auto cold_times = medians(cold);
  const auto warm_times = medians(warm);
  auto list = [](const std::vector<long long>& v) {
    std::string s;
    for (std::size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + std::to_string(v[i]);
    return s;
  };
  std::cout << "{\"build_ms\":" << std::chrono::duration<double, std::milli>(t1 - t0).count()
            << ",\"cold_ns\":[" << list(cold_times) << "],\"warm_ns\":[" << list(warm_times) << "],\"verdicts\":[";
  for (std::size_t i = 0; i < verdicts.size(); ++i) std::cout << (i ? "," : "") << verdicts[i];
  std::cout << "]}\n";
  return 0;
}

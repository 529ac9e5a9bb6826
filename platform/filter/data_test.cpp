// Agreement checks against real lists and real requests from the shared test
// data.
#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/filter/filter.h"
#include "platform/fs/test_data.h"
#include "platform/json/json.h"

namespace parvello::filter {
namespace {

std::string read_data(const std::string& name) { return fs::testing::read_test_data("adblock/" + name); }

const Engine& public_lists() {
  static const Engine engine = [] {
    std::string text = read_data("easylist-20260714.txt");
    text += '\n';
    text += read_data("easyprivacy-20260714.txt");
    return Engine::build(text);
  }();
  return engine;
}

TEST(FilterData, PublicListsBuild) {
  const Engine& engine = public_lists();
  EXPECT_EQ(engine.metadata().title, "EasyList");
  EXPECT_EQ(engine.metadata().homepage, "https://easylist.to/");
  EXPECT_GT(engine.stats().network_rules, 100000u);
  EXPECT_GT(engine.stats().cosmetic_rules, 20000u);
  // Most of what is skipped are popup-only and procedural rules.
  EXPECT_LT(engine.stats().skipped, 5000u);
}

// The heap an engine of the two public lists keeps once built. Nine in ten of
// their rules are "||host^" rules that share a record and cost one word of a
// host table each; the figure was 6.1 MiB when each rule had a record, a
// pattern and a slot of its own, and is 3.2 MiB now.
// The sanitizers' allocators keep their own books, so there the test is not
// built at all (rather than skipped: a run under CI counts every skip).
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(FilterData, PublicListsKeepLittleMemory) {
  std::string text = read_data("easylist-20260714.txt");
  text += '\n';
  text += read_data("easyprivacy-20260714.txt");
  const std::size_t before = mallinfo2().uordblks;
  Engine engine = Engine::build(text);
  const std::size_t kept = mallinfo2().uordblks - before;
  EXPECT_GT(engine.stats().network_rules, 100000u);
  EXPECT_LT(kept, std::size_t{4} << 20) << kept << " bytes";
}
#endif

TEST(FilterData, Regressions) {
  std::istringstream rows(read_data("regressions.tsv"));
  std::string line;
  std::getline(rows, line);  // header
  int checked = 0;
  while (std::getline(rows, line)) {
    std::vector<std::string> f;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      f.push_back(line.substr(start, tab - start));
    f.push_back(line.substr(start));
    ASSERT_EQ(f.size(), 4u) << line;
    auto request = Request::create(f[0], f[1], f[2], "GET");
    ASSERT_TRUE(request) << f[0];
    EXPECT_EQ(public_lists().check_network(*request).matched, f[3] == "true") << f[0] << " from " << f[1];
    ++checked;
  }
  EXPECT_EQ(checked, 12);
}

// One request of matching-test-requests.json with the list filters it must
// match ("@@" ones are exceptions).
struct ListedRequest {
  std::vector<std::string> filters;
  std::string source_url;
  std::string type;
  std::string url;
  static constexpr auto json_record() {
    return json::record<ListedRequest>("ListedRequest", json::required("filters", &ListedRequest::filters),
                                       json::required("sourceUrl", &ListedRequest::source_url),
                                       json::required("type", &ListedRequest::type),
                                       json::required("url", &ListedRequest::url));
  }
};

const std::vector<ListedRequest>& listed_requests() {
  static const std::vector<ListedRequest> requests = [] {
    auto read = json::read<std::vector<ListedRequest>>(read_data("matching-test-requests.json"));
    EXPECT_TRUE(read.has_value()) << (read ? "" : read.error().to_string());
    return read ? std::move(*read) : std::vector<ListedRequest>{};
  }();
  return requests;
}

// Where this engine knowingly differs from what the data expects.
bool known_difference(const ListedRequest& r) {
  // The browser reports fetch() as "xmlhttprequest", so "$~xmlhttprequest"
  // leaves it alone; the data counts fetch as a type of its own.
  return r.type == "fetch" && r.url == "https://a.tcog.news.com.au";
}

TEST(FilterData, EachListedFilterAlone) {
  const auto& requests = listed_requests();
  ASSERT_EQ(requests.size(), 8276u);
  std::size_t checked = 0, agreed = 0, refused = 0;
  for (const ListedRequest& r : requests) {
    auto request = Request::create(r.url, r.source_url, r.type, "GET");
    if (!request) {
      // Only the bare-scheme URLs ("http://") do not parse.
      EXPECT_TRUE(r.url.ends_with("://")) << r.url;
      ++refused;
      continue;
    }
    for (const std::string& filter : r.filters) {
      ++checked;
      bool exception = filter.starts_with("@@");
      // An exception needs something to lift: a rule that blocks everything.
      Engine engine = Engine::build(exception ? filter + "\n*" : filter);
      NetworkResult result = engine.check_network(*request);
      bool ok = exception ? result.excepted : result.matched;
      if (ok) ++agreed;
      else EXPECT_TRUE(known_difference(r)) << filter << " on " << r.url << " from " << r.source_url << " as " << r.type;
    }
  }
  EXPECT_EQ(refused, 54u);
  std::cout << "each filter alone: " << agreed << " of " << checked << " agree\n";
  EXPECT_GE(agreed + 1, checked);
}

TEST(FilterData, WholeEngineOverAllRequests) {
  const auto& requests = listed_requests();
  std::set<std::string> filters;
  for (const ListedRequest& r : requests) filters.insert(r.filters.begin(), r.filters.end());
  std::string text;
  for (const std::string& f : filters) text += f + "\n";
  Engine engine = Engine::build(text);
  std::size_t checked = 0, agreed = 0;
  for (const ListedRequest& r : requests) {
    auto request = Request::create(r.url, r.source_url, r.type, "GET");
    if (!request) continue;
    bool block = false, exception = false, important = false;
    for (const std::string& f : r.filters) {
      if (f.starts_with("@@")) exception = true;
      else block = true, important = important || f.find("important") != std::string::npos;
    }
    ++checked;
    if (engine.check_network(*request).matched == (important || (block && !exception))) ++agreed;
    else std::cout << "differs: " << r.url << " from " << r.source_url << " as " << r.type << "\n";
  }
  std::cout << "whole engine: " << agreed << " of " << checked << " agree\n";
  // The listed filters come from list versions that do not quite agree with
  // each other: an exception listed for one request can lift another's block.
  EXPECT_GE(agreed * 1000, checked * 999);
}

TEST(FilterData, CosmeticOnARealPage) {
  const Engine& engine = public_lists();
  CosmeticResources res = engine.url_cosmetic_resources("https://www.timesnownews.com/india");
  auto has = [&](std::string_view s) {
    return std::find(res.hide_selectors.begin(), res.hide_selectors.end(), s) != res.hide_selectors.end();
  };
  EXPECT_TRUE(has("#atf103388570"));
  EXPECT_TRUE(has(".gutterAdContainer"));
  EXPECT_FALSE(res.generichide);
  std::vector<std::string> classes{"adsbygoogle-box", "no-such-class-here"};
  auto hidden = engine.hidden_class_id_selectors(classes, {}, res.exceptions);
  EXPECT_NE(std::find(hidden.begin(), hidden.end(), ".adsbygoogle-box"), hidden.end());
  EXPECT_EQ(hidden.size(), 1u);
}

}  // namespace
}  // namespace parvello::filter

// Ad blocking through the real headless tool: the list refresh against a
// local filter-list host, the engine it rebuilds, and a tab's blocked request.
#include <gtest/gtest.h>
#include <utime.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/http/test_server.h"
#include "platform/json/json.h"
#include "tests/support/headless_app.h"

namespace parvello {
namespace {

namespace sfs = std::filesystem;
using http::testing::Reply;
using http::testing::TestServer;
using json::Value;
using testing::HeadlessEnv;

// The tool's clock starts at 2026-01-01T00:00:00Z.
constexpr std::int64_t kToolStart = 1'767'225'600;

class App : public testing::HeadlessApp {
 public:
  App(const HeadlessEnv& env, const sfs::path& data, const std::string& lists)
      : HeadlessApp(env, data, {}, json::Object{{"endpoints", json::Object{{"filterLists", lists}}}}) {}
  // The blocked answer's status, or 0 when the request went on untouched.
  int resource(const std::string& tab, const std::string& uri) {
    auto answer = engine(tab, "web-resource", json::Object{{"uri", uri}, {"method", "GET"}, {"context", 6}});
    return answer["response"].is_null() ? 0 : static_cast<int>(*answer["response"]["status"].as_u64());
  }
};

void write_list(const sfs::path& path, const std::string& text, std::int64_t mtime) {
  sfs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
  utimbuf times{static_cast<time_t>(mtime), static_cast<time_t>(mtime)};
  ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

class VelmorayHeadless : public ::testing::Test {
 protected:
  sfs::path data() const { return env.root.path() / "data"; }
  sfs::path list(const std::string& name) const { return data() / "velmoray" / (name + ".txt"); }
  HeadlessEnv env;
  TestServer server{[](const http::testing::ReceivedRequest& r) {
    if (r.request_line().starts_with("GET /easylist/easylist.txt ")) {
      return Reply(TestServer::response(200, "[Adblock Plus 2.0]\n||listed.example^\n"));
    }
    return Reply(TestServer::response(404, "! missing\n"));
  }};
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(server.port()); }
  std::vector<std::string> paths() const {
    std::vector<std::string> out;
    for (const auto& r : server.requests()) out.push_back(r.request_line());
    return out;
  }
};

TEST_F(VelmorayHeadless, FirstStartDownloadsAndTheNewEngineBlocks) {
  App app(env, data(), origin());
  ASSERT_TRUE(app.started());
  const std::string tab = *app.ok("create_tab", Value(json::Object{{"url", "https://page.example/"}}))["id"].as_string();
  EXPECT_EQ(paths(), (std::vector<std::string>{"GET /easylist/easylist.txt HTTP/1.1",
                                               "GET /easylist/easyprivacy.txt HTTP/1.1"}));
  for (const auto& r : server.requests()) {
    for (const auto& h : r.header_lines()) EXPECT_FALSE(h.starts_with("User-Agent")) << h;
  }
  EXPECT_EQ(fs::read_file(list("easylist")).value_or(""), "[Adblock Plus 2.0]\n||listed.example^\n");
  EXPECT_FALSE(sfs::exists(list("easyprivacy")));
  const auto lines = app.log();
  // Nothing was cached: the line keeps no rules, it tells when the next try is.
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Velmoray: could not refresh easyprivacy; no cached copy, next try in an hour"),
            lines.end());
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.starts_with("Velmoray:"); }), 1);
  // The rebuilt engine is in use; the built-in rules still are.
  EXPECT_EQ(app.resource(tab, "https://listed.example/a.js"), 204);
  EXPECT_EQ(app.resource(tab, "https://ad.doubleclick.net/a.js"), 204);
  EXPECT_EQ(app.resource(tab, "https://cdn.example/a.js"), 0);
  const Value activity = app.ok("velmoray_activity", Value(json::Object{{"tabId", tab}}));
  EXPECT_EQ(activity["blocked"], Value(2));
  EXPECT_EQ(activity["listsLoaded"], Value(true));

  // An hour later only the failed list is asked for again. The stored copy
  // carries the real time, far ahead of the tool's clock: put it at the
  // tool's start, as if written then.
  utimbuf at_start{static_cast<time_t>(kToolStart), static_cast<time_t>(kToolStart)};
  ASSERT_EQ(::utime(list("easylist").c_str(), &at_start), 0);
  // In five-minute steps: one step over the hour runs every page-sweep tick
  // of it in one answer, which a busy machine cannot give within the read limit.
  for (int step = 0; step < 12; ++step) app.advance(300'000);
  app.log();
  EXPECT_EQ(paths().size(), 3u);
  EXPECT_EQ(paths().back(), "GET /easylist/easyprivacy.txt HTTP/1.1");
}

TEST_F(VelmorayHeadless, FreshnessOfTheCachedCopies) {
  struct Case {
    const char* name;
    std::int64_t age_seconds;  // negative: written in the future
    bool fetched;
  };
  const std::vector<Case> cases = {
      {"an hour old", 3'600, false},
      {"a second short of a day", 86'399, false},
      {"exactly a day old", 86'400, true},
      {"an hour in the future", -3'600, true},
  };
  for (const Case& c : cases) {
    server.requests();
    const std::size_t before = server.requests().size();
    sfs::remove_all(data());
    write_list(list("easylist"), "! cached\n", kToolStart - c.age_seconds);
    write_list(list("easyprivacy"), "! cached\n", kToolStart - 3'600);
    {
      App app(env, data(), origin());
      ASSERT_TRUE(app.started()) << c.name;
      app.log();
    }
    const auto all = paths();
    const std::vector<std::string> asked(all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
    EXPECT_EQ(asked.size(), c.fetched ? 1u : 0u) << c.name;
    EXPECT_EQ(fs::read_file(list("easylist")).value_or(""),
              c.fetched ? "[Adblock Plus 2.0]\n||listed.example^\n" : "! cached\n")
        << c.name;
  }
}

// Fresh cached copies are the engine's lists from the start: nothing is
// downloaded, and the activity says a list is loaded while they block.
TEST_F(VelmorayHeadless, FreshCachedListsCountAsLoadedFromTheStart) {
  write_list(list("easylist"), "[Adblock Plus 2.0]\n||cached.example^\n", kToolStart - 3'600);
  write_list(list("easyprivacy"), "! cached\n", kToolStart - 3'600);
  App app(env, data(), origin());
  ASSERT_TRUE(app.started());
  const std::string tab = *app.ok("create_tab", Value(json::Object{{"url", "https://page.example/"}}))["id"].as_string();
  app.log();
  EXPECT_TRUE(paths().empty());
  EXPECT_EQ(app.resource(tab, "https://cached.example/a.js"), 204);
  const Value activity = app.ok("velmoray_activity", Value(json::Object{{"tabId", tab}}));
  EXPECT_EQ(activity["listsLoaded"], Value(true)) << json::write(activity);
}

TEST_F(VelmorayHeadless, DamagedCopiesAreLoggedAndDownloadedAgainAtOnce) {
  // Both copies are a minute old, so fresh by their age.
  write_list(list("easylist"), "! bad \xC3\x28\n||listed.example^\n", kToolStart - 60);
  write_list(list("easyprivacy"), "", kToolStart - 60);
  App app(env, data(), origin());
  ASSERT_TRUE(app.started());
  const std::string tab = *app.ok("create_tab", Value(json::Object{{"url", "https://page.example/"}}))["id"].as_string();
  EXPECT_EQ(paths(), (std::vector<std::string>{"GET /easylist/easylist.txt HTTP/1.1",
                                               "GET /easylist/easyprivacy.txt HTTP/1.1"}));
  const auto lines = app.log();
  for (const char* line : {"Velmoray: the cached copy of easylist is damaged; downloading it again",
                           "Velmoray: the cached copy of easyprivacy is damaged; downloading it again",
                           "Velmoray: could not refresh easyprivacy; no cached copy, next try in an hour"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
  }
  // The download replaced the damaged copy and is in use; the one that could
  // not be downloaded is kept as it was.
  EXPECT_EQ(fs::read_file(list("easylist")).value_or(""), "[Adblock Plus 2.0]\n||listed.example^\n");
  EXPECT_EQ(app.resource(tab, "https://listed.example/a.js"), 204);
  EXPECT_EQ(app.resource(tab, "https://ad.doubleclick.net/a.js"), 204);
  EXPECT_EQ(fs::read_file(list("easyprivacy")).value_or("?"), "");
}

TEST_F(VelmorayHeadless, ActivityTellsWhileNoListIsLoadedAndWhenTheNextTryIs) {
  // A list host that refuses at once: nothing is ever stored.
  App app(env, data(), "http://127.0.0.1:0");
  ASSERT_TRUE(app.started());
  const std::string tab = *app.ok("create_tab", Value(json::Object{{"url", "https://page.example/"}}))["id"].as_string();
  const auto lines = app.log();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "Velmoray: could not refresh easylist; no cached copy, next try in an hour"),
            lines.end());
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const auto& l) { return l.find("keeping cached") != l.npos; }),
            0);
  const Value activity = app.ok("velmoray_activity", Value(json::Object{{"tabId", tab}}));
  EXPECT_EQ(activity["listsLoaded"], Value(false));
  // The first pass ran at the tool's start; the next is an hour after it.
  const auto next = activity["nextListTry"].as_i64();
  ASSERT_TRUE(next) << json::write(activity);
  EXPECT_GE(*next, kToolStart * 1000 + 3'600'000);
  EXPECT_LT(*next, kToolStart * 1000 + 3'660'000);
}

}  // namespace
}  // namespace parvello

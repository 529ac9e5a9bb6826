// Downloading, checking and storing one filter list, against a local server.
#include "src/velmoray/list_refresh.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/fs/fs.h"
#include "platform/fs/test_dir.h"
#include "platform/http/test_server.h"

namespace parvello::velmoray {
namespace {

using http::testing::Reply;
using http::testing::TestServer;

// Serves one canned reply from a local server that lives only for this call, and returns what the
// download made of it. Server and client are new each time, so no case sees the state of an
// earlier one.
std::optional<std::string> fetch(const std::string& status_and_body, int status = 200) {
  TestServer server([&](const auto&) { return Reply(TestServer::response(status, status_and_body)); });
  auto client = filter_list_client();
  EXPECT_TRUE(client);
  return download_filter_list(*client, server.url("/easylist/easylist.txt"));
}

TEST(FilterListDownload, BodyMustBeAFilterList) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    bool accepted;
  };
  // Status and body are judged separately: "! not found" would pass as a list, but its 404 refuses
  // it. The header is matched by case and in full, so "[Adbloc" fails, while a lone "!" is enough.
  // A byte-order mark moves the bracket away from the first byte. In the UTF-8 case \xC3 opens a
  // two-byte character and \x28 cannot continue it.
  const std::vector<Case> cases = {
      {"header line", 200, "[Adblock Plus 2.0]\n||a.example^\n", true},
      {"comment first", 200, "! Title: x\n", true},
      {"a bare bang", 200, "!", true},
      {"404", 404, "! not found\n", false},
      {"500", 500, "! oops\n", false},
      {"byte-order mark", 200, "\xEF\xBB\xBF[Adblock Plus 2.0]\n", false},
      {"lower case header", 200, "[adblock plus]\n", false},
      {"short header", 200, "[Adbloc", false},
      {"empty", 200, "", false},
      {"not UTF-8", 200, "! \xC3\x28\n", false},
      {"HTML", 200, "<html>", false},
  };
  for (const Case& c : cases) {
    auto body = fetch(c.body, c.status);
    EXPECT_EQ(body.has_value(), c.accepted) << c.name;
    if (c.accepted && body) {
      // An accepted body has to come back byte for byte, header line included.
      EXPECT_EQ(*body, c.body) << c.name;
    }
  }
}

TEST(FilterListDownload, SizeLimitIsTestedPerChunk) {
  // The first byte becomes "!" so that the body passes as a list and its length alone decides.
  // Exactly kListSizeLimit bytes are accepted and one more is refused, so the limit is inclusive.
  std::string at_limit(kListSizeLimit, 'a');
  at_limit[0] = '!';
  EXPECT_TRUE(fetch(at_limit).has_value());
  at_limit.push_back('a');
  EXPECT_FALSE(fetch(at_limit).has_value());
}

TEST(FilterListDownload, TransportFailureAndNoUserAgent) {
  auto client = filter_list_client();
  ASSERT_TRUE(client);
  // Nothing can be reached on port 0, so the request ends without a reply and the result is empty.
  EXPECT_FALSE(download_filter_list(*client, "http://127.0.0.1:0/easylist/easylist.txt"));

  TestServer server([](const auto&) { return Reply(TestServer::response(200, "!\n")); });
  ASSERT_TRUE(download_filter_list(*client, server.url("/easylist/easylist.txt")));
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].request_line(), "GET /easylist/easylist.txt HTTP/1.1");
  // Header names ignore case, so the two usual spellings are both looked for.
  for (const auto& line : server.requests()[0].header_lines()) {
    EXPECT_FALSE(line.starts_with("User-Agent") || line.starts_with("user-agent")) << line;
  }
}

TEST(FilterListStore, TemporaryFileIsRenamedOverTheCachedCopy) {
  fs::testing::TestDir dir;
  // The unnamed stream closes at the end of the statement, so the old text is on disk before the
  // store runs.
  std::ofstream(dir / "easylist.txt") << "! old\n";
  ASSERT_TRUE(store_filter_list(dir.path(), "easylist", "! new\n"));
  EXPECT_EQ(*fs::read_file(dir / "easylist.txt"), "! new\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "easylist.tmp"));
  // A folder in the way of the temporary file stops the store.
  std::filesystem::create_directory(dir / "easyprivacy.tmp");
  // The entry inside keeps a plain remove from clearing the folder, so the temporary file cannot
  // be created at that path.
  std::filesystem::create_directory(dir / "easyprivacy.tmp" / "x");
  EXPECT_FALSE(store_filter_list(dir.path(), "easyprivacy", "! p\n"));
  // A failed store must not leave a target file behind, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(dir / "easyprivacy.txt"));
}

TEST(FilterListFreshness, AgeAgainstTheRuntimesClock) {
  fs::testing::TestDir dir;
  const auto path = dir / "easylist.txt";
  std::ofstream(path) << "!";
  // Ages are counted from the file's own timestamp and passed in as "now", so the result does not
  // depend on how fast the test runs.
  const auto written = std::filesystem::last_write_time(path);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::file_clock::to_sys(written).time_since_epoch())
                      .count();
  // In milliseconds: a day is 86'400'000, so the last age that still counts as fresh is
  // 86'399'999.
  constexpr std::int64_t hour = 3'600'000;
  EXPECT_TRUE(list_is_fresh(path, ms));
  EXPECT_TRUE(list_is_fresh(path, ms + hour));
  EXPECT_TRUE(list_is_fresh(path, ms + 24 * hour - 1));
  EXPECT_FALSE(list_is_fresh(path, ms + 24 * hour));   // exactly a day old
  EXPECT_FALSE(list_is_fresh(path, ms - hour));        // written in the future
  EXPECT_FALSE(list_is_fresh(dir / "missing.txt", ms));
}

TEST(FilterListCache, DamagedCopiesAreToldFromUsableOnes) {
  struct Case {
    const char* name;
    std::optional<std::string> content;  // none: no file
    CachedCopy expected;
  };
  // Only a path with no file is Missing; an empty file is already Damaged. "caf\xC3" ends on the
  // first byte of a two-byte character, as a copy that was cut short would.
  const std::vector<Case> cases = {
      {"no file", std::nullopt, CachedCopy::Missing},
      {"a list", "[Adblock Plus 2.0]\n||a.example^\n", CachedCopy::Usable},
      {"comment first", "! Title\n", CachedCopy::Usable},
      {"empty", "", CachedCopy::Damaged},
      {"not UTF-8", "! \xC3\x28\n", CachedCopy::Damaged},
      {"cut in a character", "! caf\xC3", CachedCopy::Damaged},
      {"not a list", "<html>", CachedCopy::Damaged},
  };
  for (const Case& c : cases) {
    // A new folder for each case, so the "no file" case cannot meet a file written by another.
    fs::testing::TestDir dir;
    // Binary mode keeps the newlines and the broken UTF-8 exactly as the case gives them.
    if (c.content) std::ofstream(dir / "easylist.txt", std::ios::binary) << *c.content;
    EXPECT_EQ(inspect_cached_list(dir / "easylist.txt"), c.expected) << c.name;
  }
  // A folder where the copy should be cannot be read.
  fs::testing::TestDir dir;
  std::filesystem::create_directory(dir / "easylist.txt");
  EXPECT_EQ(inspect_cached_list(dir / "easylist.txt"), CachedCopy::Damaged);
}

TEST(FilterListBase, LaunchEndpointThenBuildSetting) {
  // The three sources are added one at a time to the same context, so each expectation also shows
  // which one wins: a named endpoint beats the data folder's default, which beats the build
  // setting.
  host::LaunchContext launch;
  EXPECT_EQ(filter_list_base(launch), PARVELLO_FILTER_LIST_BASE_FOR_TEST);
  launch.data_dir = "/tmp/x";
  // Port 0 cannot be connected to, so a launch with its own data folder downloads nothing unless
  // an endpoint is named.
  EXPECT_EQ(filter_list_base(launch), "http://127.0.0.1:0");
  launch.endpoints["filterLists"] = "http://127.0.0.1:9";
  EXPECT_EQ(filter_list_base(launch), "http://127.0.0.1:9");
  EXPECT_EQ(refresh_failure_line("easylist"), "Velmoray: could not refresh easylist; keeping cached rules");
  // The second argument tells whether a cached copy exists; left out, the line speaks of keeping
  // the cached rules.
  EXPECT_EQ(refresh_failure_line("easylist", false),
            "Velmoray: could not refresh easylist; no cached copy, next try in an hour");
  EXPECT_EQ(damaged_copy_line("easyprivacy"),
            "Velmoray: the cached copy of easyprivacy is damaged; downloading it again");
}

}  // namespace
}  // namespace parvello::velmoray

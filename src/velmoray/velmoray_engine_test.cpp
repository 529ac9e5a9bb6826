// The engine text the list files make, and the engine built from it.
#include "src/velmoray/velmoray_engine.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/fs/test_dir.h"
#include "tests/support/test_paths.h"

namespace parvello::velmoray {
namespace {

// The stream is a temporary, so the file is closed at the end of the statement, before an engine
// reads it. Binary mode keeps CR and LF bytes as given on every platform.
void write(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// False also when no request can be made from the strings, not only when the engine finds no
// match.
bool blocks(const filter::Engine& engine, std::string_view url, std::string_view source, std::string_view type) {
  auto request = filter::Request::create(url, source, type, "GET");
  return request && engine.check_network(*request).matched;
}

TEST(VelmorayEngineText, AdditionsAreEightCrlfLinesWithAnEmDash) {
  const std::string_view additions = builtin_additions();
  EXPECT_TRUE(additions.starts_with("! Parvello Velmoray \xE2\x80\x94 Tabrinhold additions\r\n"));
  EXPECT_TRUE(additions.ends_with("^$third-party\r\n"));
  std::size_t lines = 0;
  // Steps two bytes past each CRLF, so a pair is counted once.
  for (std::size_t at = additions.find("\r\n"); at != std::string_view::npos; at = additions.find("\r\n", at + 2)) {
    ++lines;
  }
  // Three "!" lines and five rules.
  EXPECT_EQ(lines, 8u);
  // The first LF in the text is the one of the first CRLF, so no bare LF comes before it.
  EXPECT_EQ(additions.find('\n'), additions.find("\r\n") + 1);
}

TEST(VelmorayEngineText, FilesJoinInTheirOrder) {
  const std::string additions(builtin_additions());
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::string expected;
  };
  // The expected text follows kListSources, not the order in which the files are written. An empty
  // easylist.txt with "!p" in easyprivacy.txt gives "" + LF, then "!p" + LF, then the additions:
  // "\n!p\n" ahead of them.
  const std::vector<Case> cases = {
      {"empty folder", {}, additions},
      {"empty easylist still adds its LF", {{"easylist.txt", ""}, {"easyprivacy.txt", "!p"}}, "\n!p\n" + additions},
      {"lists in table order", {{"easyprivacy.txt", "!p"}, {"easylist.txt", "!e"}}, "!e\n!p\n" + additions},
      {"local list without a final newline", {{"tabrinhold.txt", "@@||a.example^"}},
       additions + "\n@@||a.example^"},
      {"local list as it is", {{"tabrinhold.txt", "x\r\n"}}, additions + "\nx\r\n"},
      {"non-UTF-8 list skipped whole", {{"easylist.txt", "!e\xC3("}, {"easyprivacy.txt", "!p"}}, "!p\n" + additions},
      {"non-UTF-8 local list skipped", {{"tabrinhold.txt", "\xFF"}}, additions},
      {"other files ignored", {{"easylist.tmp", "!t"}, {"other.txt", "!o"}}, additions},
  };
  for (const Case& c : cases) {
    // A new folder for each case, so no file of an earlier case gets into the text.
    fs::testing::TestDir dir;
    for (const auto& [name, content] : c.files) write(dir / name, content);
    EXPECT_EQ(velmoray_engine_text(dir.path()), c.expected) << c.name;
  }
}

TEST(VelmorayEngineText, CountsTheCachedListsThatLookLikeLists) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;
    std::size_t loaded;
  };
  // Being counted and being joined are separate: an empty copy still adds its LF and "<html>"
  // still goes into the text, but neither passes looks_like_filter_list, so the count stays 0. The
  // local list is never counted, even when it begins with "!".
  const std::vector<Case> cases = {
      {"nothing cached", {}, 0},
      {"only the local list", {{"tabrinhold.txt", "! local\n||a.example^"}}, 0},
      {"one list", {{"easylist.txt", "[Adblock Plus 2.0]\n"}}, 1},
      {"both lists", {{"easylist.txt", "!e"}, {"easyprivacy.txt", "!p"}}, 2},
      {"empty and non-UTF-8 copies", {{"easylist.txt", ""}, {"easyprivacy.txt", "!p\xC3("}}, 0},
      {"a copy that is no list", {{"easylist.txt", "<html>"}}, 0},
  };
  for (const Case& c : cases) {
    fs::testing::TestDir dir;
    for (const auto& [name, content] : c.files) write(dir / name, content);
    // A value no case expects, so the count has to be written even when it is 0.
    std::size_t loaded = 99;
    (void)velmoray_engine_text(dir.path(), &loaded);
    EXPECT_EQ(loaded, c.loaded) << c.name;
  }
}

TEST(VelmorayEngine, EmptyFolderHoldsTheFiveBuiltInRules) {
  fs::testing::TestDir dir;
  const filter::Engine engine = build_velmoray_engine(dir.path());
  // The three "!" lines of the additions are comments and make no rule.
  EXPECT_EQ(engine.stats().network_rules, 5u);
  EXPECT_TRUE(blocks(engine, "https://ad.doubleclick.net/x.js", "https://news.example/", "script"));
  // The "||" anchor matches subdomains as well, here c. in front of the listed domain.
  EXPECT_TRUE(blocks(engine, "https://c.amazon-adsystem.com/a", "https://news.example/", "xmlhttprequest"));
  // Third-party only: the site itself is not blocked.
  EXPECT_FALSE(blocks(engine, "https://www.doubleclick.net/x.js", "https://doubleclick.net/", "script"));
}

TEST(VelmorayEngine, MissingFolderStillBuilds) {
  const filter::Engine engine = build_velmoray_engine("/nonexistent/velmoray");
  EXPECT_EQ(engine.stats().network_rules, 5u);
}

TEST(VelmorayEngine, LocalExceptionLiftsAnEasyListBlock) {
  fs::testing::TestDir dir;
  std::filesystem::copy_file(std::filesystem::path(PARVELLO_TESTDATA_DIR) / "adblock/easylist-20260714.txt",
                             dir / "easylist.txt");
  const std::string url = "https://shop.example/ads/custom_ads.js";
  const std::string page = "https://shop.example/";
  // The additions name other domains and apply to third parties only, while this script and its
  // page share a host: the block can come only from the copied EasyList.
  EXPECT_TRUE(blocks(build_velmoray_engine(dir.path()), url, page, "script"));
  // Each call of build_velmoray_engine reads the folder anew, so the second engine has the
  // exception and the first did not.
  write(dir / "tabrinhold.txt", "@@||shop.example^");
  EXPECT_FALSE(blocks(build_velmoray_engine(dir.path()), url, page, "script"));
}

TEST(Velmoray, ExchangeHandsBackTheReplacedEngine) {
  Velmoray velmoray(filter::Engine::build("||a.example^"));
  auto next = std::make_shared<filter::Engine>(filter::Engine::build("||b.example^"));
  // Kept as a plain pointer because `next` is moved from in the exchange; it serves to tell the
  // two engines apart.
  const filter::Engine* fresh = next.get();
  auto old = velmoray.exchange(std::move(next));
  ASSERT_NE(old, nullptr);
  EXPECT_NE(old.get(), fresh);
  // The pointer leaves the read lock, which is harmless here: nothing exchanges the engine again
  // and it is only compared.
  EXPECT_EQ(velmoray.read([](const filter::Engine& e) { return &e; }), fresh);
}

}  // namespace
}  // namespace parvello::velmoray

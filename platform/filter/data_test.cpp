// Agreement checks against real lists and real requests from the shared test
// data.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/filter/filter.h"

namespace parvello::filter {
namespace {

std::string read_data(const std::string& name) {
  std::ifstream in(std::string(PARVELLO_TESTDATA_DIR) + "/adblock/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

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

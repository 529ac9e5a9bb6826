/*
 * Checks the shared policy text, the copy of it in the interface page and the frame rule. The page
 * is read from the source tree at run time, so changing the constant or the page alone fails the
 * first test.
 */
#include "platform/host/content_policy.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include "tests/support/test_paths.h"

namespace parvello::host {
namespace {

TEST(ContentPolicy, TheInterfacePageCarriesThePolicyAndNoInlineScript) {
  std::ifstream in(std::string(PARVELLO_SOURCE_DIR) + "/ui/index.html");
  ASSERT_TRUE(in);
  std::stringstream page;
  page << in.rdbuf();
  const std::string html = page.str();
  const std::string meta =
      "<meta http-equiv=\"Content-Security-Policy\" content=\"" + std::string(kApplicationContentPolicy) + "\" />";
  // The whole tag is compared character for character, so attribute order, spacing and the closing
  // slash in the page matter too.
  EXPECT_NE(html.find(meta), std::string::npos) << html;
  // Before anything that loads: the policy covers the whole page.
  EXPECT_LT(html.find(meta), html.find("<link"));
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_EQ(html.find("<style"), std::string::npos);
}

TEST(ContentPolicy, ThePolicyAllowsOnlyWhatThePageNeeds) {
  const std::string policy(kApplicationContentPolicy);
  // The `;` after `'self'` pins the end of the script and style lists: a source added to either
  // one fails here.
  for (const char* part : {"default-src 'none'", "script-src 'self';", "style-src 'self';", "frame-src 'none'",
                           "object-src 'none'", "img-src 'self' data: blob: http: https:"}) {
    EXPECT_NE(policy.find(part), std::string::npos) << part;
  }
  for (const char* never : {"unsafe-inline", "unsafe-eval", "*"}) {
    EXPECT_EQ(policy.find(never), std::string::npos) << never;
  }
  // Object addresses only as images, never as script, style or frames.
  EXPECT_EQ(policy.find("blob:"), policy.find("img-src") + std::string_view("img-src 'self' data: ").size());
  // The search restarts one character past the first `blob:`, so it finds only a second one.
  EXPECT_EQ(policy.find("blob:", policy.find("blob:") + 1), std::string::npos);
}

TEST(ContentPolicy, TheChromePageLoadsTheApplicationOriginInItsMainFrameOnly) {
  const std::string_view app = "parvello://localhost";
  EXPECT_TRUE(chrome_page_accepts(app, app, true));
  EXPECT_FALSE(chrome_page_accepts(app, app, false));
  EXPECT_FALSE(chrome_page_accepts("https://example.com", app, true));
  EXPECT_FALSE(chrome_page_accepts("null", app, false));
}

}  // namespace
}  // namespace parvello::host

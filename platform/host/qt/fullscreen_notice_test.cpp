#include "platform/host/qt/fullscreen_notice.h"

#include <gtest/gtest.h>

#include <string>

namespace parvello::host::qt {
namespace {

// The notice names the site that asked, or the page when it has no host,
// and always the key that leaves.
TEST(FullscreenNotice, NamesTheSiteAndTheWayOut) {
  EXPECT_EQ(fullscreen_notice_text("127.0.0.2:8080").whole().toStdString(),
            "127.0.0.2:8080 is full screen. Press Esc to exit full screen.");
  EXPECT_EQ(fullscreen_notice_text("bank.example").lead.toStdString(), "bank.example is full screen");
  EXPECT_EQ(fullscreen_notice_text("").whole().toStdString(), "This page is full screen. Press Esc to exit full screen.");
}

// A document without a host of its own fills the screen: the notice names
// the page's site, never none.
TEST(FullscreenNotice, ADocumentWithoutAHostNamesThePagesSite) {
  const std::string page = "http://127.0.0.2:8702/f_srcdoc.html";
  struct Case {
    const char* asking;
    const char* page;
    const char* site;
  } cases[] = {
      {"http://127.0.0.2:8702", page.c_str(), "127.0.0.2:8702"},
      {"http://127.0.0.4:8704", page.c_str(), "127.0.0.4:8704"},
      {"about:srcdoc", page.c_str(), "127.0.0.2:8702"},
      {"about:blank", page.c_str(), "127.0.0.2:8702"},
      {"", page.c_str(), "127.0.0.2:8702"},
      {"data:text/html,<p>x", page.c_str(), "127.0.0.2:8702"},
      {"null", page.c_str(), "127.0.0.2:8702"},
      {"blob:http://127.0.0.4:8704/5f0c", page.c_str(), "127.0.0.4:8704"},
      {"", "blob:http://127.0.0.2:8702/5f0c", "127.0.0.2:8702"},
      {"", "about:blank", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fullscreen_site(c.asking, c.page), c.site) << c.asking << " in " << c.page;
}

}  // namespace
}  // namespace parvello::host::qt

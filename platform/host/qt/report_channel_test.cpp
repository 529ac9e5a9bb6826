// The page reports' stamp check: a report speaks for the page the engine
// shows only when the document that stamped it is of that page's origin.
#include "platform/host/qt/report_channel.h"

#include <gtest/gtest.h>

namespace parvello::host::qt {
namespace {

TEST(ReportChannel, AStampSpeaksOnlyForAPageOfItsOrigin) {
  struct Case {
    const char* stamp;
    const char* page;
    bool fits;
  };
  const Case cases[] = {
      // The same document, also after it moved within itself.
      {"https://bank.test/login", "https://bank.test/login", true},
      {"https://bank.test/login#a", "https://bank.test/account?x=1", true},
      {"https://BANK.test:443/", "https://bank.test/", true},
      // A document being replaced by another site's: its reports are dropped.
      {"https://evil.test/", "https://bank.test/", false},
      {"https://bank.test.evil.test/", "https://bank.test/", false},
      {"http://bank.test/", "https://bank.test/", false},
      {"https://bank.test:8443/", "https://bank.test/", false},
      {"https://user@evil.test/", "https://evil.test@bank.test/", false},
      // Without an origin: the same address alone, the fragment aside.
      {"about:blank", "about:blank#x", true},
      {"data:text/html,<p>a", "data:text/html,<p>a#top", true},
      {"data:text/html,<p>a", "data:text/html,<p>b", false},
      {"about:blank", "https://bank.test/", false},
      {"https://bank.test/", "about:blank", false},
      // A report with no stamp, or a page with no address, speaks for none.
      {"", "https://bank.test/", false},
      {"https://bank.test/", "", false},
      {"", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(stamp_fits_page(c.stamp, c.page), c.fits) << c.stamp << " for " << c.page;
}

}  // namespace
}  // namespace parvello::host::qt

#include "platform/host/qt/fullscreen_notice.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace parvello::host::qt

/*
 * Tests the classification through classify_navigation_completed, turning each outcome into a
 * short string so that one comparison covers the kinds of result. Raw numbers go in through
 * status_of, which ties the table to the numeric statuses and not only to their names.
 */
#include "src/browser/load_failure.h"

#include <gtest/gtest.h>

namespace parvello {
namespace {

using host::WebErrorStatus;

std::optional<WebErrorStatus> status_of(std::int32_t number) { return static_cast<WebErrorStatus>(number); }

// The variant's remaining alternative is Ignored, so the last return needs no test of its own.
std::string describe(const std::optional<LoadStatusOutcome>& outcome) {
  if (!outcome) return "-";
  if (auto* kind = std::get_if<LoadFailure>(&*outcome)) return std::string(failure_reason_text(*kind));
  if (auto* line = std::get_if<load_status::Unclassified>(&*outcome)) return line->log;
  return "ignored";
}

TEST(LoadFailure, StatusTable) {
  // The index is the status number: 19 entries for statuses 0 to 18. The loop bound below must
  // change with the array, or it reads past the end.
  const char* expected[] = {"ignored",     "insecure", "insecure", "insecure",    "insecure", "insecure", "offline",
                            "offline",     "servererror", "ignored", "offline",   "offline",  "offline",  "notfound",
                            "ignored",     "servererror", "unknown", "servererror", "servererror"};
  for (int status = 0; status <= 18; ++status) {
    EXPECT_EQ(describe(classify_navigation_completed(false, status_of(status))), expected[status]) << status;
  }
  EXPECT_EQ(describe(classify_navigation_completed(false, status_of(19))),
            "parvello: unclassified WebView2 navigation status 19; the page was left as-is rather than replaced by an "
            "error page");
  // The first 46 characters end at "sta", so this checks the kind of outcome without the number.
  EXPECT_EQ(describe(classify_navigation_completed(false, status_of(-1))).substr(0, 46),
            "parvello: unclassified WebView2 navigation sta");
}

TEST(LoadFailure, SuccessAndUnreadableValues) {
  EXPECT_EQ(describe(classify_navigation_completed(true, WebErrorStatus::HostNameNotResolved)), "-");
  EXPECT_EQ(describe(classify_navigation_completed(std::nullopt, WebErrorStatus::HostNameNotResolved)), "notfound");
  EXPECT_EQ(describe(classify_navigation_completed(false, std::nullopt)), "-");
}

}  // namespace
}  // namespace parvello

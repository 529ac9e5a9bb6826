// Each hand-built answer read as its record and written back gives the same
// bytes: same keys, same order, same kinds of value. A builder that adds,
// drops, renames or retypes a member fails here.
#include "contract/tools/answer_views.h"

#include <gtest/gtest.h>

#include "src/tab_model/browser_state.h"
#include "src/windows/browser_windows.h"

namespace parvello {
namespace {

template <class View>
void expect_view_of(const json::Value& answer) {
  const std::string text = json::write(answer);
  auto view = json::read<View>(text);
  ASSERT_TRUE(view) << text << ": " << view.error().to_string();
  EXPECT_EQ(json::write(*view), text);
}

TEST(AnswerViews, WindowInfo) {
  BrowserState state;
  expect_view_of<answer_views::WindowInfo>(window_info_json(state, "main"));
}

TEST(AnswerViews, AWordOutsideItsListDoesNotRead) {
  EXPECT_FALSE(json::read<answer_views::WindowInfo>(
      R"({"kind":"normal","chrome":"half","isPrivate":false,"platform":"linux"})"));
}

}  // namespace
}  // namespace parvello

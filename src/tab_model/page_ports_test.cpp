// The tab actions of an application that placed none: every action that
// needs a window fails, saying so, and never answers success.
#include "src/tab_model/page_ports.h"

#include <gtest/gtest.h>

#include "platform/fs/test_dir.h"
#include "platform/host/headless/headless_session.h"

namespace parvello {
namespace {

// The session's setup places no tab actions, so the lookup has to fall back to `NoWindows`; three
// of its actions are then called directly and their errors compared.
TEST(NoWindows, AnApplicationWithoutWindowsFailsEveryActionThatNeedsOne) {
  fs::testing::TestDir dir;
  host::headless::SessionOptions options;
  options.data_dir = dir.path();
  host::headless::HeadlessSession session(
      [](const host::LaunchContext&) -> host::Result<host::AppBuilder> {
        host::AppBuilder builder;
        builder.setup([](host::AppHost&) -> host::Result<> { return {}; });
        return builder;
      },
      options);
  ASSERT_TRUE(session.start());
  const auto app = session.host();
  const TabActions& actions = tab_actions_of(app);
  // Pins the fallback's type first, so the errors below are known to come from `NoWindows`.
  ASSERT_NE(dynamic_cast<const NoWindows*>(&actions), nullptr);

  // Nothing is put in this state, and neither "main" nor "tab-1" is set up, yet the error must be
  // the no-windows text, not a complaint about a missing window or tab.
  BrowserState state;
  const auto target = TabTarget::web("https://example.test/");
  const std::string none(NoWindows::kNoWindows);
  const auto opened = actions.open_tab(app, state, "main", target, true, AddressSource::Browser, {});
  // Asserted, not expected: `error()` on the next line may be read only from a failed result.
  ASSERT_FALSE(opened) << "opened a tab in an application without windows";
  EXPECT_EQ(opened.error(), none);
  const auto navigated = actions.navigate_tab_to(app, state, "tab-1", target, true);
  ASSERT_FALSE(navigated) << "navigated a tab in an application without windows";
  EXPECT_EQ(navigated.error(), none);
  const auto window = actions.create_browser_window(app, WindowRequest{}, {});
  ASSERT_FALSE(window) << "made a window in an application without windows";
  EXPECT_EQ(window.error(), none);
  ASSERT_TRUE(session.exit(0));
}

}  // namespace
}  // namespace parvello

/*
 * Checks the naming rules of the command table and the decisions of the access list. Each access
 * test builds its own list and calls admits with a key, the webview's label, the window's label,
 * the page's origin and whether the page belongs to the application. The loops run over
 * command_table() and acl_framework_commands() themselves, so a new entry is tested without a
 * change here.
 */
#include "context/acl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <string>

#include "contract/command_table.h"

namespace parvello {
namespace {

// The table's own rules for names: ASCII snake_case, 7 to 26 characters but
// never 25, each name once; every argument key camelCase and once per command.
TEST(CommandTable, NamesAndKeysKeepTheirShape) {
  std::set<std::string_view> names;
  for (const auto& spec : command_table()) {
    EXPECT_GE(spec.name.size(), 7u) << spec.name;
    EXPECT_LE(spec.name.size(), 26u) << spec.name;
    EXPECT_NE(spec.name.size(), 25u) << spec.name;
    EXPECT_TRUE(std::ranges::all_of(spec.name, [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; }))
        << spec.name;
    EXPECT_TRUE(names.insert(spec.name).second) << spec.name;
    // A fresh set for each command: two commands may share a key such as tabId, but one command
    // may not repeat it.
    std::set<std::string_view> keys;
    for (const auto& arg : spec.args) {
      EXPECT_TRUE(keys.insert(arg.key).second) << spec.name << " " << arg.key;
      // Letters alone pass, so a digit or an underscore in a key fails here. The cast is needed
      // because isalpha is undefined for negative char values.
      EXPECT_TRUE(std::ranges::all_of(arg.key, [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }))
          << spec.name << " " << arg.key;
      // Comparing the two booleans checks both directions: a OneOf argument must list its choices,
      // and an argument of another type must list none.
      EXPECT_EQ(arg.type == ArgType::OneOf, !arg.choices.empty()) << spec.name << " " << arg.key;
    }
  }
}

// A command is found by its whole name, exactly: the access check, which
// every call meets first, admits no near miss of a listed name.
TEST(AccessList, FindsCommandsByTheirWholeNamesOnly) {
  auto list = build_access_list();
  const std::string origin = "parvello-app://localhost";
  EXPECT_TRUE(list.admits("get_tabs", "main", "main", origin, true));
  for (const char* near : {"Get_tabs", "get_tabs ", " get_tabs", "get-tabs", "get_tab", "get_tabss", "", "GET_TABS"}) {
    EXPECT_FALSE(list.admits(near, "main", "main", origin, true)) << near;
  }
}

TEST(AccessList, AdmitsEveryListedKeyAndNothingElse) {
  auto list = build_access_list();
  const std::string origin = "parvello-app://localhost";
  for (const auto& spec : command_table()) {
    EXPECT_TRUE(list.admits(spec.name, "main", "main", origin, true)) << spec.name;
  }
  for (auto key : acl_framework_commands()) EXPECT_TRUE(list.admits(key, "window-3", "window-3", origin, true)) << key;
  // A sample of refusals, not a full proof: plugin keys left off the list, an unknown name and a
  // wrongly capitalised one. Reading the window title is admitted below, while setting it is
  // refused here.
  for (const char* refused : {"plugin:window|set_title", "plugin:opener|open_url", "plugin:dialog|message",
                              "plugin:dialog|confirm", "plugin:clipboard-manager|read_text",
                              "plugin:deep-link|get_current", "plugin:window-state|save_window_state",
                              "no_such_command", "Get_tabs"}) {
    EXPECT_FALSE(list.admits(refused, "main", "main", origin, true)) << refused;
  }
  EXPECT_TRUE(list.admits("plugin:window|title", "main", "main", origin, true));
}

TEST(AccessList, CallersAreMatchedOnTheirOwnLabelAndOrigin) {
  auto list = build_access_list();
  const std::string app = "parvello-app://localhost";
  // Each row changes what the caller looks like and keeps the command fixed. "window-" passes
  // because the star in "window-*" also matches nothing, and "tab-4" fails although its window is
  // main, because the webview's label decides.
  struct Case {
    const char* webview;
    const char* window;
    std::string origin;
    bool from_app;
    bool admitted;
  } cases[] = {
      {"main", "main", app, true, true},
      {"setup", "setup", app, true, true},
      {"window-12", "window-12", app, true, true},
      {"window-", "window-", app, true, true},
      {"tab-4", "main", app, true, false},  // a content webview inside main
      {"Window-3", "Window-3", app, true, false},
      {"Main", "Main", app, true, false},
      {"mainx", "main", app, true, false},
      {"main", "main", "https://example.com", false, false},  // a foreign page in the chrome
  };
  for (const auto& c : cases) {
    EXPECT_EQ(list.admits("get_tabs", c.webview, c.window, c.origin, c.from_app), c.admitted)
        << c.webview << " " << c.origin;
    // A second command from another part of the table must get the same answer, since admission
    // depends on the caller and not on which listed command it asks for.
    EXPECT_EQ(list.admits("vault_unlock", c.webview, c.window, c.origin, c.from_app), c.admitted) << c.webview;
  }
}

}  // namespace
}  // namespace parvello

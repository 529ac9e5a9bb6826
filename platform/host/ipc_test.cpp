/*
 * Pins the rules callers rely on: glob matching, who the access list admits, how arguments are
 * decoded, and the exact wording of the error texts. Tables of cases drive the first two tests,
 * and the decoding tests build invocations by hand without a live call behind them. Resolver and
 * check_arguments_object are not exercised here.
 */
#include "platform/host/ipc.h"

#include <gtest/gtest.h>

#include <array>

namespace parvello::host {
namespace {

TEST(LabelMatches, GlobRules) {
  struct Case {
    const char* pattern;
    const char* label;
    bool match;
  };
  // Covers case, a trailing space, a star matching nothing ("window-" and the empty label), and
  // two stars. "aXbY" fails because the label ends while the pattern's 'c' is still unmatched.
  const Case cases[] = {
      {"main", "main", true},       {"main", "Main", false},        {"main", "main ", false},
      {"setup", "setup", true},     {"window-*", "window-12", true}, {"window-*", "window-", true},
      {"window-*", "Window-3", false}, {"window-*", "tab-1", false}, {"*", "", true},
      {"a*b*c", "aXbYc", true},     {"a*b*c", "aXbY", false},       {"*-1", "tab-1", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(label_matches(c.pattern, c.label), c.match) << c.pattern << " vs " << c.label;
  }
}

TEST(AccessList, AdmitsOnlyListedKeysFromChromeLabelsOfTheAppOrigin) {
  AccessList acl;
  AccessList::Entry entry;
  // Only webview patterns are set, so the window label can never admit a call in this test.
  entry.webview_patterns = {"main", "setup", "window-*"};
  const std::array<std::string_view, 2> keys = {"get_tabs", "plugin:window|close"};
  acl.allow_all(keys, entry);
  struct Case {
    const char* key;
    const char* webview;
    const char* window;
    bool app_origin;
    bool admitted;
  };
  // Each refused row breaks one condition: the third has a window label that would fit but a
  // webview label that does not, the fourth has fitting labels but a foreign origin, the fifth
  // differs in case, and the last two use keys that were not allowed.
  const Case cases[] = {
      {"get_tabs", "main", "main", true, true},
      {"get_tabs", "window-12", "window-12", true, true},
      {"get_tabs", "tab-1", "main", true, false},   // a content webview inside main
      {"get_tabs", "main", "main", false, false},   // not the application's page
      {"get_tabs", "Main", "Main", true, false},
      {"plugin:window|close", "setup", "setup", true, true},
      {"plugin:window|set_title", "main", "main", true, false},
      {"unknown", "main", "main", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(acl.admits(c.key, c.webview, c.window, c.app_origin ? "app://x" : "https://evil.example",
                         c.app_origin),
              c.admitted)
        << c.key << " from " << c.webview;
  }
  // The same entry now stands in both lists, so the call admitted in the first row is refused:
  // denial wins over permission.
  acl.deny("get_tabs", entry);
  EXPECT_FALSE(acl.admits("get_tabs", "main", "main", "app://x", true));
}

// Labels, origin and core stay empty because decoding reads just the command and the payload. The
// default resolver has no call state, so destroying the invocation answers nothing.
Invocation call(std::string command, json::Value args) {
  Invocation inv;
  inv.command = std::move(command);
  inv.payload = std::move(args);
  return inv;
}

TEST(DecodeCommandArg, TypesAndTexts) {
  json::Object o;
  o.set("id", json::Value(std::uint64_t{7}));
  o.set("neg", json::Value(std::int64_t{-1}));
  o.set("text", json::Value("5"));
  o.set("flag", json::Value(true));
  o.set("zoom", json::Value(1.5));
  // 2 to the 40th is 1099511627776, which fits 64 bits but exceeds the 32-bit maximum of
  // 4294967295.
  o.set("big", json::Value(std::uint64_t{1} << 40));
  o.set("none", json::Value());
  auto inv = call("remove_download", json::Value(o));

  EXPECT_EQ(decode_command_arg<std::uint64_t>(inv, "id"), 7u);
  EXPECT_EQ(decode_command_arg<Index>(inv, "id"), Index{7});
  EXPECT_EQ(decode_command_arg<double>(inv, "zoom"), 1.5);
  // A whole number is accepted where a double is asked for; the reverse, 1.5 read as an unsigned
  // integer, is refused below.
  EXPECT_EQ(decode_command_arg<double>(inv, "id"), 7.0);
  EXPECT_EQ(decode_command_arg<bool>(inv, "flag"), true);
  EXPECT_EQ(decode_command_arg<std::string>(inv, "text"), "5");
  // Null and an absent key give the same empty optional.
  EXPECT_EQ(decode_command_arg<std::optional<std::string>>(inv, "none"), std::nullopt);
  EXPECT_EQ(decode_command_arg<std::optional<std::string>>(inv, "absent"), std::nullopt);
  // value() unwraps the std::expected, leaving the optional to compare.
  EXPECT_EQ(decode_command_arg<std::optional<std::uint64_t>>(inv, "id").value(), std::optional<std::uint64_t>(7));

  EXPECT_EQ(decode_command_arg<std::uint64_t>(inv, "absent").error(),
            "invalid args `absent` for command `remove_download`: command remove_download missing required key "
            "absent");
  // Type errors carry the JSON reader's message after the fixed prefix.
  const std::string prefix = "invalid args `text` for command `remove_download`: ";
  auto wrong = decode_command_arg<std::uint64_t>(inv, "text");
  // Stops the test on an unexpected success, since reading error() from a std::expected that holds
  // a value is undefined.
  ASSERT_FALSE(wrong);
  EXPECT_TRUE(wrong.error().starts_with(prefix)) << wrong.error();
  // Looks only for the type's name, so the reader may reword the rest of its message without
  // breaking this test.
  EXPECT_NE(wrong.error().find("u64"), std::string::npos) << wrong.error();
  EXPECT_FALSE(decode_command_arg<std::uint64_t>(inv, "neg"));
  EXPECT_FALSE(decode_command_arg<std::uint64_t>(inv, "zoom"));
  EXPECT_FALSE(decode_command_arg<std::uint32_t>(inv, "big"));
  EXPECT_FALSE(decode_command_arg<bool>(inv, "text"));
  // A plain string does not accept the null that its optional form accepts above.
  EXPECT_FALSE(decode_command_arg<std::string>(inv, "none"));
  // Optional excuses absence, not a wrong type: the number 7 is still refused as text.
  EXPECT_FALSE(decode_command_arg<std::optional<std::string>>(inv, "id"));
}

// Checks both outcomes of the overload with a list: "out" comes back unchanged, while "sideways"
// yields an error naming the accepted values in the order given.
TEST(DecodeCommandArg, OneOfGivenTextsNamesTheAcceptedValues) {
  json::Object o;
  o.set("direction", json::Value("sideways"));
  o.set("ok", json::Value("out"));
  auto inv = call("zoom_window", json::Value(o));
  const std::array<std::string_view, 3> allowed = {"in", "out", "reset"};
  EXPECT_EQ(decode_command_arg(inv, "ok", allowed), "out");
  auto bad = decode_command_arg(inv, "direction", allowed);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(),
            "invalid args `direction` for command `zoom_window`: unknown variant `sideways`, expected one of `in`, "
            "`out`, `reset`");
}

// The payload kind is checked before any key is looked up, so the error speaks of bytes and not of
// a missing key.
TEST(DecodeCommandArg, BytesPayloadIsRefusedWithItsOwnText) {
  Invocation inv;
  inv.command = "add_bookmark";
  inv.payload = std::vector<std::uint8_t>{1, 2};
  EXPECT_EQ(decode_command_arg<std::string>(inv, "url").error(),
            "invalid args `url` for command `add_bookmark`: command add_bookmark expected a value for key url but "
            "the IPC call used a bytes payload");
}

// Compared in full, so any change of wording or punctuation in these texts fails here.
TEST(FrameworkTexts, AreExact) {
  EXPECT_EQ(not_allowed_text("get_tabs"), "Command get_tabs not allowed by ACL");
  EXPECT_EQ(not_found_text("get_tab"), "Command get_tab not found");
  EXPECT_EQ(state_not_managed_text("store", "get_history"),
            "state not managed for field `store` on command `get_history`. You must call `.manage()` before using "
            "this command");
}

}  // namespace
}  // namespace parvello::host

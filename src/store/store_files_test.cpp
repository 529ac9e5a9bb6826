// Byte layouts and reading rules of the four files.
#include <gtest/gtest.h>

#include "src/store/bookmarks.h"
#include "src/store/closed_tabs.h"
#include "src/store/history.h"
#include "src/store/settings.h"
#include "src/store/store_test_support.h"

namespace parvello {
namespace {

// Starts from the text of a fresh profile and swaps in the changed values, so a member that is
// lost, moved or laid out differently also fails the comparison.
TEST(SettingsFileFormat, WritesEveryKeyPrettyWithTheUpdatePolicy) {
  SettingsFile s;
  s.bui_complete = true;
  // Holds a backslash and quotes, each of which must gain a backslash in the file.
  s.download_dir = "C:\\D \"x\"";
  s.search_engine = SearchEngine::Brave;
  s.homepage = "\xC3\xA9\x01";
  s.default_zoom = 1.25;
  s.whats_new_seen = "1.0.0";
  s.update.auto_check = false;
  s.update.channel = UpdateChannel::Experimental;
  s.update.last_checked = 1234;
  s.update.skipped_version = Version{1, 2, 3, std::nullopt};
  // The fourth part of a Version follows a hyphen, giving 1.0.0-preview.13; without it, as in
  // skipped_version, the text ends at 1.2.3.
  s.update.installed_version = Version{1, 0, 0, "preview.13"};
  s.update.installed_sha256 = "ab";
  s.update.device_id = "0123";
  const std::string text = serialize_settings_file(s);
  // The fresh profile's golden with the changed members' values.
  std::string expected = testing::kDefaultSettings;
  // The values are JSON text, so strings bring their own quotes and escapes. Members of the nested
  // update object are listed by bare key.
  const std::pair<std::string_view, std::string_view> changed[] = {
      {"bui_complete", "true"},
      {"download_dir", "\"C:\\\\D \\\"x\\\"\""},
      {"search_engine", "\"brave\""},
      {"homepage", "\"\xC3\xA9\\u0001\""},
      {"default_zoom", "1.25"},
      {"whats_new_seen", "\"1.0.0\""},
      {"auto_check", "false"},
      {"channel", "\"experimental\""},
      {"last_checked", "1234"},
      {"skipped_version", "\"1.2.3\""},
      {"installed_version", "\"1.0.0-preview.13\""},
      {"installed_sha256", "\"ab\""},
      {"device_id", "\"0123\""},
  };
  // Each pass edits the result of the one before, so all the changes add up in one text.
  for (const auto& [key, value] : changed) expected = testing::replace_member(expected, key, value);
  EXPECT_EQ(text, expected);
  EXPECT_EQ(parse_settings_file(text), s);
  // Pins the default file itself, from which the expected text above is derived.
  testing::expect_golden("settings.json", serialize_settings_file(SettingsFile{}));
}

TEST(SettingsFileFormat, ReadingRules) {
  struct Case {
    const char* text;
    bool usable;
  };
  // Absent keys and unknown ones are accepted, and whitespace may surround the document. One wrong
  // type, misspelled enum name, repeated key, leading byte order mark or second document makes the
  // whole text unusable. Null is accepted for homepage, which is optional, but not for
  // default_zoom or update.
  const Case cases[] = {
      {"{}", true},
      {R"({"homepage":null})", true},
      {R"({"default_zoom":2})", true},
      {R"({"unknown":{"deep":[1,2,{"x":null}]}})", true},
      {R"({"update":{}})", true},
      {R"({"update":{"extra":[1,2]}})", true},
      {R"({"update":{"channel":{"preview":null}}})", true},
      {R"({"update":{"skipped_version":" v1.2.3 "}})", true},
      {"  {}  \n", true},
      {R"({"search_engine":"Google"})", false},
      {R"({"default_zoom":null})", false},
      {R"({"default_zoom":"1"})", false},
      {R"({"booster":1})", false},
      {R"({"homepage":5})", false},
      {R"({"booster":true,"booster":true})", false},
      {R"({"update":null})", false},
      {R"({"update":{"channel":"Preview"}})", false},
      {R"({"update":{"last_checked":-1}})", false},
      {R"({"update":{"last_checked":1.5}})", false},
      {R"({"update":{"skipped_version":"latest"}})", false},
      {R"({"update":{"auto_check":true,"auto_check":true}})", false},
      {"{} {}", false},
      // Only an object is the settings document.
      {"[]", false},
      {"[true]", false},
      {R"([true,"/d","bing"])", false},
      {"\xEF\xBB\xBF{}", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_settings_file(c.text).has_value(), c.usable) << c.text;

  // Reading does not apply the zoom limit: 9 stays 9.0, whereas the setter turns 7 into 5.0.
  const auto zoom = parse_settings_file(R"({"default_zoom":9})");
  EXPECT_EQ(zoom->default_zoom, 9.0);
  // A partial update object keeps the defaults for what it leaves out, here the Stable channel.
  // The leading v of the version is dropped.
  const auto update = parse_settings_file(R"({"update":{"auto_check":false,"skipped_version":"v1.2.3"}})");
  EXPECT_FALSE(update->update.auto_check);
  EXPECT_EQ(update->update.channel, UpdateChannel::Stable);
  EXPECT_EQ(update->update.skipped_version, (Version{1, 2, 3, std::nullopt}));
  // A channel may also be an object whose single key is the name and whose value is null.
  EXPECT_EQ(parse_settings_file(R"({"update":{"channel":{"preview":null}}})")->update.channel,
            UpdateChannel::Preview);
  // The update part may be an array in member order, auto_check first and channel second, although
  // an array is refused for the whole document.
  EXPECT_EQ(parse_settings_file(R"({"update":[false,"preview"]})")->update.channel, UpdateChannel::Preview);
}

// Only the presence of the key in a top-level object counts. The first text is found to have it
// despite a value of the wrong type and an engine name that parse_settings_file refuses; a key
// inside an array does not count.
TEST(SettingsFileFormat, KeyTestIsLenient) {
  EXPECT_TRUE(settings_text_has_bui_key(R"({"bui_complete":"anything","search_engine":"Google"})"));
  EXPECT_FALSE(settings_text_has_bui_key(R"({"search_engine":"bing"})"));
  EXPECT_FALSE(settings_text_has_bui_key(R"([{"bui_complete":true}])"));
  EXPECT_FALSE(settings_text_has_bui_key("not json"));
}

TEST(HistoryFileFormat, CompactAndDefaults) {
  HistoryEntry e{StoredAddress::kept("https://a/"), "A \"q\"", 5, 2, 1, 1, "main", "tab-1"};
  // A visit with no predecessor is written as null and empty strings are written out, so every
  // entry has the same eight members.
  HistoryEntry f{StoredAddress::kept("b"), "", 6, 3, 3, std::nullopt, "", ""};
  const std::string text = serialize_history_file({e, f});
  EXPECT_EQ(text,
            R"({"entries":[{"url":"https://a/","title":"A \"q\"","visited_at":5,"visit_id":2,"journey_id":1,)"
            R"("predecessor_id":1,"window_id":"main","tab_id":"tab-1"},{"url":"b","title":"","visited_at":6,)"
            R"("visit_id":3,"journey_id":3,"predecessor_id":null,"window_id":"","tab_id":""}]})");
  EXPECT_EQ(parse_history_file(text), (std::vector<HistoryEntry>{e, f}));
  EXPECT_EQ(serialize_history_file({}), R"({"entries":[]})");
  // An entry without the visit, journey, window and tab members still loads, with zeros, no
  // predecessor and empty texts. The unknown x and y are skipped.
  const auto old = parse_history_file(R"({"entries":[{"url":"u","title":"t","visited_at":9,"x":1}],"y":2})");
  EXPECT_EQ(old, (std::vector<HistoryEntry>{{StoredAddress::kept("u"), "t", 9, 0, 0, std::nullopt, "", ""}}));
  EXPECT_FALSE(parse_history_file(R"({"other":[]})"));
  // The visit time has no default, so a single entry lacking it makes the whole file unusable.
  EXPECT_FALSE(parse_history_file(R"({"entries":[{"url":"u","title":"t"}]})"));
}

TEST(ClosedTabsFileFormat, CompactPositionalAndDefaults) {
  const ClosedTab a{StoredAddress::kept("https://a/"), "A", 2, 7, "https://a/i.png", true, "k1"};
  const ClosedTab b{StoredAddress::kept("b"), "", 0, 8, std::nullopt, false, std::nullopt};
  EXPECT_EQ(serialize_closed_tabs_file({a, b}),
            R"({"items":[{"url":"https://a/","title":"A","index":2,"closed_at":7,"favicon":"https://a/i.png",)"
            R"("pinned":true,"key":"k1"},{"url":"b","title":"","index":0,"closed_at":8,"favicon":null,"pinned":false,)"
            R"("key":null}]})");
  // serialize_closed_tabs gives the bare list, and the file form wraps the list in an items
  // object.
  EXPECT_EQ(serialize_closed_tabs({}), "[]");
  EXPECT_EQ(serialize_closed_tabs_file({}), R"({"items":[]})");
  // Favicon, pinned and key may be absent and then read as null, false and null, which is exactly
  // b.
  EXPECT_EQ(parse_closed_tabs_file(R"({"items":[{"url":"b","title":"","index":0,"closed_at":8}]})"),
            std::vector<ClosedTab>{b});
  // The positional form nests three levels: the file, its items list, then one array per tab in
  // field order. The second tab stops after closed_at, and its last three fields take their
  // defaults.
  EXPECT_EQ(parse_closed_tabs_file(R"([[["https://a/","A",2,7,"https://a/i.png",true,"k1"],["b","",0,8]]])"),
            (std::vector<ClosedTab>{a, b}));
  // The title is required even though it may be empty.
  EXPECT_FALSE(parse_closed_tabs_file(R"({"items":[{"url":"b","index":0,"closed_at":8}]})"));
  // An index below zero is refused, not raised to 0.
  EXPECT_FALSE(parse_closed_tabs_file(R"({"items":[{"url":"b","title":"","index":-1,"closed_at":8}]})"));
}

TEST(BookmarksFileFormat, CompactAndDefaults) {
  BookmarksFile f;
  // Equals the highest id used below, where folder 1 and bookmarks 2 and 3 share one numbering.
  f.next_id = 3;
  // Position 4 has no neighbours at 0 to 3; the gap must survive writing and reading without
  // renumbering.
  f.items = {{2, StoredAddress::kept("https://a/"), "A", 10, 1, 0}, {3, StoredAddress::kept("b"), "", 11, std::nullopt, 4}};
  f.folders = {{1, "F", std::nullopt, 9, 0}};
  const std::string text = serialize_bookmarks_file(f);
  EXPECT_EQ(text,
            R"({"next_id":3,"items":[{"id":2,"url":"https://a/","title":"A","added_at":10,"folder":1,"position":0},)"
            R"({"id":3,"url":"b","title":"","added_at":11,"folder":null,"position":4}],)"
            R"("folders":[{"id":1,"name":"F","parent":null,"added_at":9,"position":0}]})");
  EXPECT_EQ(parse_bookmarks_file(text), f);
  const auto no_folders = parse_bookmarks_file(R"({"next_id":0,"items":[]})");
  // Stops the test here if parsing failed, since the next line dereferences the result.
  ASSERT_TRUE(no_folders);
  EXPECT_TRUE(no_folders->folders.empty());
  // Folders may be left out, but a file without items is refused.
  EXPECT_FALSE(parse_bookmarks_file(R"({"next_id":0,"folders":[]})"));
}

}  // namespace
}  // namespace parvello

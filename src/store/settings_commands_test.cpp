/*
 * Drives the settings commands against a real Store in a test directory and checks each result in
 * up to four places: the answered view, the stored setting, the text of settings.json and the
 * recorded events. Some tests name their settings; others walk the settings table at compile time,
 * so a new flag row is covered without a new test. The expected file and view texts come from
 * golden data, which keeps a mistake in the table from confirming itself. The last table test
 * compares the command table with the names and argument types derived from the settings table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "contract/command_table.h"
#include "src/store/settings.h"
#include "src/store/settings_commands.h"
#include "src/store/store_commands.h"
#include "src/store/store_test_support.h"

namespace parvello {
namespace {

using testing::read;

// Every test starts with a store loaded in the constructor and an event recorder that has seen
// nothing.
class SettingsCommands : public ::testing::Test, public testing::StoreFixture {
 protected:
  SettingsCommands() : store(load()) {}
  std::unique_ptr<Store> store;
  testing::RecordingEvents events;
};

TEST_F(SettingsCommands, FreshProfileView) {
  const SettingsView v = get_browser_settings(*store);
  // A profile without changes equals a default-built view, and the golden text pins the keys and
  // values the page receives.
  EXPECT_EQ(v, SettingsView{});
  testing::expect_golden("settings_view.json", json::write(json::to_value(v)));
  EXPECT_TRUE(events.log.empty());
}

TEST_F(SettingsCommands, DownloadFolderIsNoneUntilChosenAndForgottenAgain) {
  // Writing the answer as JSON shows the difference between no folder, null, and a folder with a
  // text.
  const auto get = [&] { return json::write(*store_command::get_download_dir(*store, events)); };
  EXPECT_EQ(get(), "null");
  choose_download_dir(*store, "/home/ada/Incoming");
  EXPECT_EQ(get(), R"("/home/ada/Incoming")");
  EXPECT_NE(read(path("settings.json")).find(R"("download_dir": "/home/ada/Incoming")"), std::string::npos);
  EXPECT_TRUE(store_command::clear_download_dir(*store, events));
  EXPECT_EQ(get(), "null");
  EXPECT_NE(read(path("settings.json")).find(R"("download_dir": null)"), std::string::npos);
  // The folder is not part of the settings view, so no settings-changed.
  EXPECT_TRUE(events.log.empty());
}

TEST_F(SettingsCommands, BlankChosenFolderIsNoFolder) {
  const auto get = [&] { return json::write(*store_command::get_download_dir(*store, events)); };
  // A real folder is chosen before each blank one, so the null that follows must come from the
  // blank choice and not from the state before it.
  for (const char* blank : {"", "   ", "\t \n"}) {
    choose_download_dir(*store, "/home/ada/Incoming");
    ASSERT_TRUE(choose_download_dir(*store, blank));
    EXPECT_EQ(get(), "null") << blank;
    EXPECT_NE(read(path("settings.json")).find(R"("download_dir": null)"), std::string::npos) << blank;
  }
  // Anything else is kept exactly, surrounding spaces included.
  ASSERT_TRUE(choose_download_dir(*store, " /home/ada/In "));
  EXPECT_EQ(get(), R"(" /home/ada/In ")");
}

TEST_F(SettingsCommands, DefaultZoomIsClamped) {
  // Finite values are held between 0.25 and 5.0, so 0.1 gives 0.25 and 7 gives 5.0. NaN and both
  // infinities give 1.0 instead of the nearest bound.
  const std::pair<double, double> cases[] = {
      {0, 0.25}, {0.1, 0.25}, {7, 5.0}, {5.0, 5.0}, {1.1, 1.1}, {0.25, 0.25},
      {std::numeric_limits<double>::quiet_NaN(), 1.0}, {std::numeric_limits<double>::infinity(), 1.0},
      {-std::numeric_limits<double>::infinity(), 1.0},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(set_setting<"default_zoom">(*store, events, in).value().default_zoom, out) << in;
    EXPECT_EQ(read_setting(*store, &SettingsFile::default_zoom), out);
  }
  // The last case was minus infinity, so the file now holds 1.0, written with its decimal part
  // although the number is whole.
  EXPECT_NE(read(path("settings.json")).find("\"default_zoom\": 1.0,"), std::string::npos);
  set_setting<"default_zoom">(*store, events, 1.1);
  EXPECT_NE(read(path("settings.json")).find("\"default_zoom\": 1.1,"), std::string::npos);
}

TEST_F(SettingsCommands, UnknownChoiceTextsAreRefusedAndChangeNothing) {
  const std::string before = read(path("settings.json"));
  struct Case {
    SettingsAnswer answer;
    const char* error;
  };
  // The setters run while this array is built, so all five refusals have happened before the first
  // check. The texts are compared exactly: a different letter case or a leading blank is enough to
  // be refused, and the error repeats the argument unchanged.
  const Case cases[] = {
      {set_setting<"search_engine">(*store, events, "duckduckgo"), "unknown search engine `duckduckgo`"},
      {set_setting<"search_engine">(*store, events, "Bing"), "unknown search engine `Bing`"},
      {set_setting<"search_engine">(*store, events, " bing"), "unknown search engine ` bing`"},
      {set_setting<"startup">(*store, events, "newtab"), "unknown startup behaviour `newtab`"},
      {set_setting<"chrome_behaviour">(*store, events, "auto-hide"), "unknown chrome behaviour `auto-hide`"},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.answer.has_value()) << c.error;
    EXPECT_EQ(c.answer.error(), c.error);
  }
  // The checks after the loop cover the five calls together: same bytes in the file, no event and
  // a view still at its defaults.
  EXPECT_EQ(read(path("settings.json")), before);
  EXPECT_TRUE(events.log.empty());
  EXPECT_EQ(get_browser_settings(*store), SettingsView{});
}

// The setters take the text code, the view answers the enumerator and the file holds the text code
// again, so both directions of the mapping are tested.
TEST_F(SettingsCommands, ChoiceSettersStoreTheirCode) {
  EXPECT_EQ(set_setting<"search_engine">(*store, events, "duckDuckGo")->search_engine, SearchEngine::DuckDuckGo);
  EXPECT_EQ(set_setting<"startup">(*store, events, "newTab")->startup, StartupMode::NewTab);
  EXPECT_EQ(set_setting<"chrome_behaviour">(*store, events, "autoHide")->chrome_behaviour, ChromeBehaviour::AutoHide);
  const std::string saved = read(path("settings.json"));
  EXPECT_NE(saved.find("\"search_engine\": \"duckDuckGo\","), std::string::npos);
  EXPECT_NE(saved.find("\"startup\": \"newTab\","), std::string::npos);
  EXPECT_NE(saved.find("\"chrome_behaviour\": \"autoHide\","), std::string::npos);
  // One event for each of the three calls, and none of these settings has an effect that would add
  // another.
  EXPECT_EQ(events.log, std::vector<std::string>(3, "settings-changed"));
}

TEST_F(SettingsCommands, Homepage) {
  // A homepage with some text in it is stored as given, surrounding blanks included. Trimming
  // serves only to decide whether it is blank.
  EXPECT_EQ(set_setting<"homepage">(*store, events, " https://a/").value().homepage, " https://a/");
  EXPECT_EQ(read_setting(*store, &SettingsFile::homepage), " https://a/");
  EXPECT_EQ(set_setting<"homepage">(*store, events, "   ").value().homepage, std::nullopt);
  EXPECT_EQ(set_setting<"homepage">(*store, events, "x").value().homepage, "x");
  // The ideographic space and the no-break space count as blank too, so a homepage made of them is
  // stored as none.
  EXPECT_EQ(set_setting<"homepage">(*store, events, "\u3000\u00a0").value().homepage, std::nullopt);
  EXPECT_EQ(set_setting<"homepage">(*store, events, std::nullopt).value().homepage, std::nullopt);
  EXPECT_NE(read(path("settings.json")).find("\"homepage\": null,"), std::string::npos);
}

// Every flag of the settings table.
template <class F>
void for_each_flag(F&& f) {
  // Expands over the shown rows at compile time, because the row index is a template argument and
  // a plain loop could not supply it. Each flag row calls f with its key, its setter and the
  // settings member it writes.
  [&]<std::size_t... J>(std::index_sequence<J...>) {
    (
        [&] {
          constexpr std::size_t i = setting_table::kShown[J];
          // Rows of another type are discarded at compile time; the bool member pointer that f
          // takes would not fit them.
          if constexpr (std::is_same_v<setting_table::RowType<i>, setting_rows::Shown<bool, setting_rules::Flag>>) {
            f(setting_table::kRow<i>.key, &set_setting_at<i>, setting_table::kRow<i>.member);
          }
        }(),
        ...);
  }(std::make_index_sequence<setting_table::kShown.size()>{});
}

TEST_F(SettingsCommands, EverySetterSavesAndAnnouncesEvenWithoutChange) {
  std::size_t flags = 0;
  for_each_flag([&](std::string_view key, auto set, bool SettingsFile::*field) {
    ++flags;
    // The second true changes nothing and must still save and announce; false then shows that the
    // setter does not simply store true.
    for (const bool value : {true, true, false}) {
      // With the file removed first, the text found below can only come from this setter's save.
      std::filesystem::remove(path("settings.json"));
      const SettingsAnswer answer = set(*store, events, value);
      EXPECT_EQ(answer.value().*field, value) << key;
      const std::string member = "\"" + std::string(key) + "\": " + (value ? "true" : "false");
      EXPECT_NE(read(path("settings.json")).find(member), std::string::npos) << member;
      EXPECT_EQ(events.log.back(), "settings-changed");
      // The event carries the view the setter answers.
      ASSERT_FALSE(events.views.empty());
      EXPECT_EQ(events.views.back(), *answer) << key;
    }
  });
  // Without this count the test would pass even if no row matched the flag type.
  EXPECT_GT(flags, 0u);
}

// A row whose member is another row's would write that other setting too:
// each flag, turned from its default, changes its own key in the file and
// in the view and no other, and reads back through the Store's own copy of
// the file. The expected bytes come from the golden, not from the table.
TEST_F(SettingsCommands, EachFlagChangesItsOwnKeyAlone) {
  const std::string default_view = testing::golden("settings_view.json");
  for_each_flag([&](std::string_view key, auto set, bool SettingsFile::*) {
    // Loaded anew for every flag. The file is removed at the end of each round, so a flag turned
    // earlier does not show in the next comparison.
    auto fresh = load_store(dir.path());
    // The opposite of the default, read from the expected file text: a key listed there as true is
    // turned to false, any other to true.
    const bool turned = !testing::kDefaultSettings.contains("\"" + std::string(key) + "\": true");
    const std::string value = turned ? "true" : "false";
    const SettingsAnswer answer = set(*fresh, events, turned);
    ASSERT_TRUE(answer) << key;
    // The whole file is compared, so a second setting changed by the same setter would show.
    EXPECT_EQ(read(path("settings.json")), testing::settings_with(key, value)) << key;
    // The view spells its keys in camel case. The loop drops an underscore and raises the letter
    // after it, so default_zoom would become defaultZoom.
    std::string view_key;
    for (std::size_t i = 0; i < key.size(); ++i) {
      if (key[i] == '_' && i + 1 < key.size()) {
        view_key += static_cast<char>(std::toupper(static_cast<unsigned char>(key[++i])));
      } else {
        view_key += key[i];
      }
    }
    const std::string needle = "\"" + view_key + "\":";
    const auto at = default_view.find(needle);
    ASSERT_NE(at, std::string::npos) << view_key;
    std::string expected = default_view;
    const auto start = at + needle.size();
    // Replaces what stands between the colon and the next comma. This relies on another member
    // following the flag in the golden view; for the last member the closing brace would be
    // replaced as well.
    expected.replace(start, expected.find(',', start) - start, value);
    EXPECT_EQ(json::write(json::to_value(*answer)), expected) << key;
    // Back to the default file for the next flag.
    std::filesystem::remove(path("settings.json"));
  });
}

TEST_F(SettingsCommands, EffectsRunAfterTheSaveAndBeforeTheEvent) {
  set_setting<"autofill">(*store, events, false);
  set_setting<"velmoray">(*store, events, true);
  // Each effect stands before the event of its own setter. The autofill entry carries the stored
  // value; the other effect passes none.
  EXPECT_EQ(events.take(),
            (std::vector<std::string>{"autofill:false", "settings-changed", "velmoray", "settings-changed"}));
}

// The command table's setters come from the settings table: one `set_<key>`
// per shown row, whose one argument the row names with its rule's type.
template <class A>
constexpr ArgType arg_type_of() {
  if constexpr (std::is_same_v<A, bool>) {
    return ArgType::Boolean;
  } else if constexpr (std::is_same_v<A, double>) {
    return ArgType::Number;
  } else if constexpr (std::is_same_v<A, std::string>) {
    return ArgType::Text;
  } else {
    static_assert(std::is_same_v<A, std::optional<std::string>>, "a rule's argument of a type with no ArgType here");
    return ArgType::OptionalText;
  }
}

TEST(SettingsTable, SetterCommandsKeepTheirNamesAndArguments) {
  struct Row {
    std::string_view name;
    std::string_view arg;
    ArgType type;
    bool operator==(const Row&) const = default;
    bool operator<(const Row& o) const { return name < o.name; }
  };
  std::vector<Row> setters;
  for (const auto& spec : command_table()) {
    // Keeps the commands that are named as setters and also answer the settings view; other
    // commands named set_ are outside this comparison.
    if (!spec.name.starts_with("set_") || spec.record != "SettingsView") continue;
    // Must stop the test on failure, since the first argument is read below.
    ASSERT_EQ(spec.args.size(), 1u) << spec.name;
    EXPECT_EQ(spec.mode, CommandMode::Sync) << spec.name;
    EXPECT_FALSE(spec.guarded) << spec.name;
    EXPECT_EQ(spec.answer, Answer::Object) << spec.name;
    setters.push_back({spec.name, spec.args[0].key, spec.args[0].type});
  }
  std::vector<Row> expected;
  // Derives one expected row per shown setting: the command name, the argument's key and the type
  // its rule takes.
  [&]<std::size_t... J>(std::index_sequence<J...>) {
    (expected.push_back({setting_table::kSetterName<setting_table::kShown[J]>.view(),
                         setting_table::kRow<setting_table::kShown[J]>.arg,
                         arg_type_of<setting_table::Arg<setting_table::kShown[J]>>()}),
     ...);
  }(std::make_index_sequence<setting_table::kShown.size()>{});
  // The order of the two tables is not part of the check, so both lists are sorted by name. A
  // missing, extra or renamed setter then makes them differ.
  std::sort(expected.begin(), expected.end());
  std::sort(setters.begin(), setters.end());
  EXPECT_TRUE(setters == expected);
}

// The view read back through its record writes the same bytes: its reader
// and writer agree on every key.
TEST_F(SettingsCommands, AChangedViewReadsBackAsItsRecord) {
  // The four changes cover an optional text, a number, a choice and a flag, so each of these kinds
  // makes the round trip with a value set by a command.
  ASSERT_TRUE(set_setting<"homepage">(*store, events, "https://example.test/"));
  ASSERT_TRUE(set_setting<"default_zoom">(*store, events, 1.5));
  ASSERT_TRUE(set_setting<"search_engine">(*store, events, "brave"));
  ASSERT_TRUE(set_setting<"velmoray">(*store, events, false));
  const SettingsView view = get_browser_settings(*store);
  const std::string text = json::write(json::to_value(view));
  auto back = json::read<SettingsView>(text);
  ASSERT_TRUE(back) << text << ": " << back.error().to_string();
  // Comparing the written text instead of the views also catches a key that is written but ignored
  // when read, since its value would fall back on the way back.
  EXPECT_EQ(json::write(*back), text);
  // The changed choice stands next to the untouched startup setting, which keeps its default and
  // its place in the order.
  EXPECT_NE(text.find(R"("searchEngine":"brave","startup":"restore")"), std::string::npos) << text;
}

TEST_F(SettingsCommands, BuiCompleteAndUpdatePolicyAccessors) {
  mark_bui_complete(*store);
  EXPECT_TRUE(store_bui_complete(*store));
  // The rest of the file keeps its defaults; the flag's own key is the one difference.
  EXPECT_EQ(read(path("settings.json")), testing::settings_with("bui_complete", "true"));
  EXPECT_EQ(read_setting(*store, &SettingsFile::update), UpdatePolicy{});
}

}  // namespace
}  // namespace parvello

// The settings table: every setting of settings.json, one member of
// SettingsFile and one row of SettingsFile::table() each. A row names the
// setting's key in settings.json; a row the interface shows also names the
// argument of its command, the rule that turns that argument into the
// stored value and the Settings page's section that draws it, and may name
// an effect. Derived from the table:
//   - settings.json: every row under its key, in table order (json_record);
//   - the settings view (SettingsView, what get_browser_settings and every
//     setter answer): the shown rows under their key in camelCase, in table
//     order, then the zoom bounds and the three choice lists;
//   - the setters: `set_<key>` for each shown row, in the command table
//     (contract/command_table.h) with the rule's argument type, registered by
//     add_store_commands and registered as set_setting_at (settings_commands.h);
//   - the TypeScript types of the view and of the setters' arguments, and
//     the lists the Settings page draws the shown rows from, each in its
//     section (contract/tools/command_client.cpp).
// A new boolean that the Settings page shows is a member here and a row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/json/json.h"
#include "contract/records/update_settings.h"

namespace parvello {

enum class SearchEngine : std::uint8_t { Google = 0, DuckDuckGo = 1, Bing = 2, Brave = 3 };
enum class StartupMode : std::uint8_t { Restore = 0, NewTab = 1 };
enum class ChromeBehaviour : std::uint8_t { Always = 0, AutoHide = 1 };

// The Settings page's sections, in the page's order: a shown row names the
// one that draws it, and every section draws the rows that name it.
enum class SettingsSection : std::uint8_t {
  Appearance,
  Browsing,
  Performance,
  Booster,
  Autofill,
  Downloads,
  Pages,
  Permissions,
  Privacy,
  Velmoray,
  Account,
  About,
};

inline constexpr double kZoomMin = 0.25;
inline constexpr double kZoomMax = 5.0;

}  // namespace parvello

namespace parvello::json {

// The texts of the choices, on disk and in commands; case-sensitive.
template <>
struct EnumTexts<SearchEngine> {
  static constexpr std::pair<SearchEngine, std::string_view> values[] = {{SearchEngine::Google, "google"},
                                                                         {SearchEngine::DuckDuckGo, "duckDuckGo"},
                                                                         {SearchEngine::Bing, "bing"},
                                                                         {SearchEngine::Brave, "brave"}};
};
template <>
struct EnumTexts<StartupMode> {
  static constexpr std::pair<StartupMode, std::string_view> values[] = {{StartupMode::Restore, "restore"},
                                                                        {StartupMode::NewTab, "newTab"}};
};
template <>
struct EnumTexts<ChromeBehaviour> {
  static constexpr std::pair<ChromeBehaviour, std::string_view> values[] = {
      {ChromeBehaviour::Always, "always"}, {ChromeBehaviour::AutoHide, "autoHide"}};
};
// The section ids the interface draws under (its element is "settings-<id>").
template <>
struct EnumTexts<SettingsSection> {
  static constexpr std::pair<SettingsSection, std::string_view> values[] = {
      {SettingsSection::Appearance, "appearance"}, {SettingsSection::Browsing, "browsing"},
      {SettingsSection::Performance, "performance"}, {SettingsSection::Booster, "booster"},
      {SettingsSection::Autofill, "autofill"}, {SettingsSection::Downloads, "downloads"},
      {SettingsSection::Pages, "pages"}, {SettingsSection::Permissions, "permissions"},
      {SettingsSection::Privacy, "privacy"}, {SettingsSection::Velmoray, "velmoray"},
      {SettingsSection::Account, "account"}, {SettingsSection::About, "about"}};
};

}  // namespace parvello::json

namespace parvello {

struct SettingsFile;

// The rules of the setters: each takes the command's argument (`Arg`, the
// type the command table decodes) and gives the value to store, or the
// text that refuses it.
namespace setting_rules {

template <class T>
using Ruled = std::expected<T, std::string>;

// Stored as given.
struct Flag {
  using Arg = bool;
  Ruled<bool> operator()(bool value) const { return value; }
};

// One of the choice's texts exactly; any other text is refused as an
// "unknown <noun> `<text>`".
template <json::TextEnum E>
struct Choice {
  using Arg = std::string;
  std::string_view noun;
  Ruled<E> operator()(const std::string& text) const {
    if (const auto e = json::enum_from_text<E>(text)) return *e;
    return std::unexpected("unknown " + std::string(noun) + " `" + text + "`");
  }
};

// None, or a text that is empty after trimming, is none; any other text is
// kept exactly as given.
struct TextOrNone {
  using Arg = std::optional<std::string>;
  Ruled<std::optional<std::string>> operator()(std::optional<std::string> text) const;
};

// Not finite: `fallback`; otherwise clamped to min..max.
struct Clamped {
  using Arg = double;
  double min = 0;
  double max = 0;
  double fallback = 0;
  Ruled<double> operator()(double value) const;
};

}  // namespace setting_rules

// What a shown setting changes beyond its own value, after its save: the
// Store runs it through StoreEvents (src/store/settings_commands.h).
enum class SettingEffect : std::uint8_t {
  None,
  Autofill,  // StoreEvents::autofill_changed(the stored flag)
  Velmoray,  // StoreEvents::velmoray_changed()
};

// The rows of the table.
namespace setting_rows {

// Kept in settings.json only; the subsystem that owns it changes it
// through the Store.
template <class M>
struct Stored {
  std::string_view key;
  M SettingsFile::*member;
};

// Kept in settings.json, shown in the view, set by the command `set_<key>`
// whose one argument is `arg`. The effect (the Store runs it: StoreEvents)
// runs after the save and before settings-changed, with the stored value.
template <class M, class Rule>
struct Shown {
  using Arg = typename Rule::Arg;
  std::string_view key;
  M SettingsFile::*member;
  std::string_view arg;
  Rule rule;
  SettingEffect effect = SettingEffect::None;
  // The Settings page's section that draws the setting (its texts are the
  // page's, under the view key).
  SettingsSection section = SettingsSection::Appearance;
};

template <class M>
constexpr Stored<M> stored(std::string_view key, M SettingsFile::*member) {
  return {key, member};
}

// A choice, a number or a text, drawn in `section` of the Settings page.
template <class M, class Rule>
constexpr Shown<M, Rule> shown(std::string_view key, M SettingsFile::*member, std::string_view arg, Rule rule,
                               SettingsSection section, SettingEffect effect = SettingEffect::None) {
  return {key, member, arg, rule, effect, section};
}

// A flag: stored as the command gives it, and a switch in `section` of the
// Settings page.
constexpr Shown<bool, setting_rules::Flag> flag(std::string_view key, bool SettingsFile::*member, std::string_view arg,
                                                SettingsSection section,
                                                SettingEffect effect = SettingEffect::None) {
  return {key, member, arg, {}, effect, section};
}

}  // namespace setting_rows

// settings.json. Field order is the file's key order.
struct SettingsFile {
  bool bui_complete = false;
  std::optional<std::string> download_dir;
  SearchEngine search_engine = SearchEngine::Google;
  StartupMode startup = StartupMode::Restore;
  ChromeBehaviour chrome_behaviour = ChromeBehaviour::Always;
  std::optional<std::string> homepage;
  double default_zoom = 1.0;
  bool new_tab_recents = true;
  bool show_bookmarks_bar = false;
  bool memory_saver = false;
  bool energy_saver = false;
  bool booster = false;
  bool autofill = true;
  bool password_save_offers = true;
  bool velmoray = true;
  std::optional<std::string> whats_new_seen;
  UpdatePolicy update;

  friend bool operator==(const SettingsFile&, const SettingsFile&) = default;

  static constexpr auto table() {
    using namespace setting_rows;
    using namespace setting_rules;
    using Section = SettingsSection;
    return std::tuple(
        stored("bui_complete", &SettingsFile::bui_complete),
        stored("download_dir", &SettingsFile::download_dir),
        shown("search_engine", &SettingsFile::search_engine, "engine", Choice<SearchEngine>{"search engine"},
              Section::Browsing),
        shown("startup", &SettingsFile::startup, "startup", Choice<StartupMode>{"startup behaviour"},
              Section::Browsing),
        shown("chrome_behaviour", &SettingsFile::chrome_behaviour, "behaviour",
              Choice<ChromeBehaviour>{"chrome behaviour"}, Section::Appearance),
        shown("homepage", &SettingsFile::homepage, "homepage", TextOrNone{}, Section::Browsing),
        shown("default_zoom", &SettingsFile::default_zoom, "zoom", Clamped{kZoomMin, kZoomMax, 1.0},
              Section::Appearance),
        flag("new_tab_recents", &SettingsFile::new_tab_recents, "show", Section::Appearance),
        flag("show_bookmarks_bar", &SettingsFile::show_bookmarks_bar, "show", Section::Appearance),
        flag("memory_saver", &SettingsFile::memory_saver, "enabled", Section::Performance),
        flag("energy_saver", &SettingsFile::energy_saver, "enabled", Section::Performance),
        flag("booster", &SettingsFile::booster, "enabled", Section::Booster),
        flag("autofill", &SettingsFile::autofill, "enabled", Section::Autofill, SettingEffect::Autofill),
        flag("password_save_offers", &SettingsFile::password_save_offers, "enabled", Section::Autofill),
        flag("velmoray", &SettingsFile::velmoray, "enabled", Section::Velmoray, SettingEffect::Velmoray),
        stored("whats_new_seen", &SettingsFile::whats_new_seen),
        stored("update", &SettingsFile::update));
  }

  // Every key may be absent (it keeps its default); only an object is read.
  static constexpr auto json_record() {
    const auto record = [](const auto&... row) {
      return json::record<SettingsFile>("SettingsFile", json::field(row.key, row.member)...);
    };
    return std::apply(record, table()).objects_only();
  }
};

// What the table gives by row index.
namespace setting_table {

using Table = decltype(SettingsFile::table());
inline constexpr std::size_t kRows = std::tuple_size_v<Table>;
template <std::size_t I>
using RowType = std::tuple_element_t<I, Table>;
template <std::size_t I>
inline constexpr RowType<I> kRow = std::get<I>(SettingsFile::table());

template <class R>
inline constexpr bool kIsShown = false;
template <class M, class Rule>
inline constexpr bool kIsShown<setting_rows::Shown<M, Rule>> = true;

// The argument type of a shown row's command.
template <std::size_t I>
using Arg = typename RowType<I>::Arg;

// A text of static storage, sized exactly (with its terminating zero).
template <std::size_t N>
struct Chars {
  char text[N]{};
  constexpr std::string_view view() const { return {text, N - 1}; }
};

consteval std::size_t camel_size(std::string_view key) {
  std::size_t n = 1;
  for (char c : key) n += c == '_' ? 0 : 1;
  return n;
}

// "show_bookmarks_bar" -> "showBookmarksBar".
template <std::size_t N>
consteval Chars<N> camel_case(std::string_view key) {
  Chars<N> out;
  std::size_t n = 0;
  bool upper = false;
  for (char c : key) {
    if (c == '_') {
      upper = true;
      continue;
    }
    out.text[n++] = upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    upper = false;
  }
  return out;
}

template <std::size_t N>
consteval Chars<N> setter_name(std::string_view key) {
  Chars<N> out;
  constexpr std::string_view prefix = "set_";
  std::size_t n = 0;
  for (char c : prefix) out.text[n++] = c;
  for (char c : key) out.text[n++] = c;
  return out;
}

// Row I's key in the view, and the name of its command.
template <std::size_t I>
inline constexpr auto kViewKey = camel_case<camel_size(kRow<I>.key)>(kRow<I>.key);
template <std::size_t I>
inline constexpr auto kSetterName = setter_name<kRow<I>.key.size() + 5>(kRow<I>.key);

// The indices of the shown rows, in table order.
inline constexpr auto kShown = [] {
  constexpr std::size_t count = []<std::size_t... I>(std::index_sequence<I...>) {
    return (std::size_t{kIsShown<RowType<I>>} + ... + 0);
  }(std::make_index_sequence<kRows>{});
  std::array<std::size_t, count> out{};
  std::size_t n = 0;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((kIsShown<RowType<I>> ? (void)(out[n++] = I) : (void)0), ...);
  }(std::make_index_sequence<kRows>{});
  return out;
}();

// The row of a key; kRows for none.
consteval std::size_t index_of(std::string_view key) {
  std::size_t found = kRows;
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((kRow<I>.key == key ? (void)(found = I) : (void)0), ...);
  }(std::make_index_sequence<kRows>{});
  return found;
}

consteval bool keys_are_unique() {
  bool unique = true;
  [&]<std::size_t... I>(std::index_sequence<I...>) { ((unique = unique && index_of(kRow<I>.key) == I), ...); }(
      std::make_index_sequence<kRows>{});
  return unique;
}
static_assert(keys_are_unique(), "two rows of the settings table share a key");

}  // namespace setting_table

// A setting's key in settings.json, as a template argument:
// `set_setting<"booster">(store, events, true)`.
template <std::size_t N>
struct SettingKey {
  char text[N]{};
  consteval SettingKey(const char (&key)[N]) {
    for (std::size_t i = 0; i < N; ++i) text[i] = key[i];
  }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

template <SettingKey Key>
consteval std::size_t shown_setting_index() {
  constexpr std::size_t i = setting_table::index_of(Key.view());
  static_assert(i < setting_table::kRows, "no row of the settings table has this key");
  static_assert(setting_table::kIsShown<setting_table::RowType<i>>, "this setting has no command");
  return i;
}

// One choice of a choice setting: its text and its label.
struct SettingOption {
  std::string value;
  std::string label;

  friend bool operator==(const SettingOption&, const SettingOption&) = default;

  static constexpr auto json_record() {
    return json::record<SettingOption>("SettingOption", json::required("value", &SettingOption::value),
                                       json::required("label", &SettingOption::label))
        .objects_only();
  }
};

// What the interface reads: the settings, shown through the view's record.
struct SettingsView : SettingsFile {
  double zoom_min = kZoomMin;
  double zoom_max = kZoomMax;
  std::vector<SettingOption> search_engines = {
      {"google", "Google"}, {"duckDuckGo", "DuckDuckGo"}, {"bing", "Bing"}, {"brave", "Brave"}};
  std::vector<SettingOption> startup_options = {{"restore", "Reopen previous tabs"}, {"newTab", "New Tab page"}};
  std::vector<SettingOption> chrome_options = {{"always", "Always visible"},
                                               {"autoHide", "Hide until pointer reaches top"}};

  friend bool operator==(const SettingsView&, const SettingsView&) = default;

  // Shown row I under its key in camelCase; every member is present.
  template <std::size_t I>
  static constexpr auto shown_field() {
    using M = std::remove_cvref_t<decltype(std::declval<const SettingsFile&>().*(setting_table::kRow<I>.member))>;
    return json::FieldDef<SettingsView, M>{setting_table::kViewKey<I>.view(), setting_table::kRow<I>.member, true};
  }

  static constexpr auto json_record() {
    using namespace setting_table;
    return [&]<std::size_t... J>(std::index_sequence<J...>) {
      return json::record<SettingsView>(
          "SettingsView", shown_field<kShown[J]>()..., json::required("zoomMin", &SettingsView::zoom_min),
          json::required("zoomMax", &SettingsView::zoom_max),
          json::required("searchEngines", &SettingsView::search_engines),
          json::required("startupOptions", &SettingsView::startup_options),
          json::required("chromeOptions", &SettingsView::chrome_options));
    }(std::make_index_sequence<kShown.size()>{})
               .objects_only();
  }

};

}  // namespace parvello

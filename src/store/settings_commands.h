// The Settings page's commands: one reader and thirteen setters, each
// answering the BrowserSettings view. Setters save settings.json, run their
// extra effect and send settings-changed, in that order; a setter whose save
// fails changes nothing, runs no effect, sends nothing and answers the
// failure's text.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/json/json.h"
#include "src/store/store_types.h"

namespace parvello {

class Store;
class StoreEvents;

inline constexpr double kZoomMin = 0.25;
inline constexpr double kZoomMax = 5.0;

struct BrowserSettings {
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

  friend bool operator==(const BrowserSettings&, const BrowserSettings&) = default;
};

// The answer object, keys in the interface's order, with the zoom bounds and
// the three option lists.
json::Value to_json(const BrowserSettings& view);

using SettingsAnswer = std::expected<BrowserSettings, std::string>;

BrowserSettings get_browser_settings(Store& store);
// The three choice setters refuse a text that is not one of theirs exactly.
SettingsAnswer set_search_engine(Store& store, StoreEvents& events, std::string_view engine);
SettingsAnswer set_startup(Store& store, StoreEvents& events, std::string_view startup);
SettingsAnswer set_chrome_behaviour(Store& store, StoreEvents& events, std::string_view behaviour);
// None, or a text that is empty after trimming, clears the homepage; any
// other text is kept exactly as given.
SettingsAnswer set_homepage(Store& store, StoreEvents& events, std::optional<std::string_view> homepage);
// Not finite: 1.0; otherwise clamped to 0.25..5.0.
SettingsAnswer set_default_zoom(Store& store, StoreEvents& events, double zoom);
SettingsAnswer set_new_tab_recents(Store& store, StoreEvents& events, bool show);
SettingsAnswer set_show_bookmarks_bar(Store& store, StoreEvents& events, bool show);
SettingsAnswer set_memory_saver(Store& store, StoreEvents& events, bool enabled);
SettingsAnswer set_energy_saver(Store& store, StoreEvents& events, bool enabled);
SettingsAnswer set_booster(Store& store, StoreEvents& events, bool enabled);
SettingsAnswer set_autofill(Store& store, StoreEvents& events, bool enabled);
SettingsAnswer set_password_save_offers(Store& store, StoreEvents& events, bool enabled);
SettingsAnswer set_velmoray(Store& store, StoreEvents& events, bool enabled);

}  // namespace parvello

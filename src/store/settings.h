// The settings document (settings.json) and its accessors. Every accessor
// takes the settings lock alone, copies or changes one value and releases it;
// a setter then saves the file with no lock held.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "src/store/store_types.h"

namespace parvello {

class Store;

// Texts on disk and in commands; case-sensitive.
std::string_view search_engine_text(SearchEngine engine);
std::optional<SearchEngine> search_engine_from_text(std::string_view text);
std::string_view startup_mode_text(StartupMode mode);
std::optional<StartupMode> startup_mode_from_text(std::string_view text);
std::string_view chrome_behaviour_text(ChromeBehaviour behaviour);
std::optional<ChromeBehaviour> chrome_behaviour_from_text(std::string_view text);

// Pretty, 17 keys in table order, no trailing line break.
std::string serialize_settings_file(const SettingsFile& settings);
std::expected<SettingsFile, std::string> parse_settings_file(std::string_view text);
// True when the text is a JSON object that has a "bui_complete" member of any value.
bool settings_text_has_bui_key(std::string_view text);

// Both answer the text of a failed save.
std::expected<void, std::string> save_settings(Store& store);

// True once the first run was finished: by the settings, or in this process
// when its save failed.
bool store_bui_complete(Store& store);
// Sets the flag and saves. When the save fails the settings go back to the
// file (the flow shows again at the next start), the first run still counts
// as finished for this process, and the answer is the failure's text.
std::expected<void, std::string> mark_bui_complete(Store& store);
UpdatePolicy store_update_policy(Store& store);
SearchEngine store_search_engine(Store& store);
StartupMode store_startup(Store& store);
std::optional<std::string> store_homepage(Store& store);
double store_default_zoom(Store& store);
bool store_new_tab_recents(Store& store);
bool store_show_bookmarks_bar(Store& store);
bool store_memory_saver(Store& store);
bool store_energy_saver(Store& store);
bool store_booster(Store& store);
bool store_autofill(Store& store);
bool store_password_save_offers(Store& store);
bool velmoray_enabled(Store& store);
ChromeBehaviour store_chrome_behaviour(Store& store);

}  // namespace parvello

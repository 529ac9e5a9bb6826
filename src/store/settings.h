// settings.json and its accessors. Every accessor takes the settings lock
// alone, copies or changes what it needs and releases it; a setter then
// saves the file with no lock held. The settings themselves are the table
// in settings_table.h.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "contract/settings_table.h"
#include "src/store/store.h"

namespace parvello {

// Pretty, every key of the table in its order, no trailing line break.
std::string serialize_settings_file(const SettingsFile& settings);
std::expected<SettingsFile, std::string> parse_settings_file(std::string_view text);
// True when the text is a JSON object that has a "bui_complete" member of any value.
bool settings_text_has_bui_key(std::string_view text);

// Both answer the text of a failed save.
std::expected<void, std::string> save_settings(Store& store);

// One setting, copied under one short hold: the way every subsystem reads a
// setting, `read_setting(store, &SettingsFile::booster)`. Several that must
// agree are read in one hold with `store.read_settings`.
template <class M>
M read_setting(Store& store, M SettingsFile::*member) {
  return store.read_settings([&](const SettingsFile& s) { return s.*member; });
}

// True once the first run was finished: by the settings, or in this process
// when its save failed.
bool store_bui_complete(Store& store);
// Sets the flag and saves. When the save fails the settings go back to the
// file (the flow shows again at the next start), the first run still counts
// as finished for this process, and the answer is the failure's text.
std::expected<void, std::string> mark_bui_complete(Store& store);

}  // namespace parvello

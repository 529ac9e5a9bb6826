// The Store's interface commands as the dispatcher calls them: each takes its
// arguments already decoded, in the order and types of the command table,
// runs its worker and answers its row's value (nothing for the rows that
// answer null) or an error text. All of them
// are synchronous; src/lib/store_wiring.cpp registers them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "contract/command_table.h"
#include "contract/records/store.h"
#include "platform/json/json.h"
#include "src/store/settings_commands.h"

namespace parvello {

class Store;
class StoreEvents;

namespace store_command {

// Settings: get_browser_settings answers the settings view; the setters
// (`set_<key>`) are set_setting_at<I> of settings_commands.h, registered as
// they are.
Answered<SettingsView> get_browser_settings(Store& store, StoreEvents& events);

// The download folder: a path text, or null for the system's Downloads folder.
Answered<std::optional<std::string>> get_download_dir(Store& store, StoreEvents& events);
Answered<void> clear_download_dir(Store& store, StoreEvents& events);

// History.
Answered<std::vector<HistoryEntry>> get_history(Store& store, StoreEvents& events);
Answered<std::vector<HistoryEntry>> recent_pages(Store& store, StoreEvents& events, std::size_t limit);
Answered<bool> remove_visit(Store& store, StoreEvents& events, std::string url, std::uint64_t visited_at);
Answered<std::uint64_t> clear_history_since(Store& store, StoreEvents& events, std::uint64_t since);
Answered<void> clear_history(Store& store, StoreEvents& events);

// Bookmarks.
Answered<std::vector<Bookmark>> get_bookmarks(Store& store, StoreEvents& events);
Answered<std::vector<BookmarkFolder>> get_bookmark_folders(Store& store, StoreEvents& events);
Answered<Bookmark> add_bookmark(Store& store, StoreEvents& events, StoredAddress url, std::string title,
                                std::optional<std::uint64_t> folder);
Answered<bool> remove_bookmark(Store& store, StoreEvents& events, std::uint64_t id);
Answered<bool> rename_bookmark(Store& store, StoreEvents& events, std::uint64_t id, std::string title);
Answered<bool> set_bookmark_url(Store& store, StoreEvents& events, std::uint64_t id, StoredAddress url);
Answered<bool> move_bookmark(Store& store, StoreEvents& events, std::uint64_t id, std::optional<std::uint64_t> folder);
Answered<bool> reorder_bookmark(Store& store, StoreEvents& events, std::uint64_t id, std::size_t index);
Answered<BookmarkFolder> create_bookmark_folder(Store& store, StoreEvents& events, std::string name,
                                                std::optional<std::uint64_t> parent);
Answered<bool> rename_bookmark_folder(Store& store, StoreEvents& events, std::uint64_t id, std::string name);
Answered<bool> delete_bookmark_folder(Store& store, StoreEvents& events, std::uint64_t id);
Answered<bool> move_bookmark_folder(Store& store, StoreEvents& events, std::uint64_t id,
                                    std::optional<std::uint64_t> parent);

}  // namespace store_command

}  // namespace parvello

// The Store's interface commands as the dispatcher calls them: each takes its
// arguments already decoded, in the order and types of the command table,
// runs its worker and answers a JSON value or an error text. All of them are
// synchronous; src/lib/store_wiring.cpp registers them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "platform/json/json.h"

namespace parvello {

class Store;
class StoreEvents;

using CommandAnswer = std::expected<json::Value, std::string>;

namespace store_command {

// Settings: every one answers the settings view.
CommandAnswer get_browser_settings(Store& store, StoreEvents& events);
CommandAnswer set_search_engine(Store& store, StoreEvents& events, std::string engine);
CommandAnswer set_startup(Store& store, StoreEvents& events, std::string startup);
CommandAnswer set_chrome_behaviour(Store& store, StoreEvents& events, std::string behaviour);
CommandAnswer set_homepage(Store& store, StoreEvents& events, std::optional<std::string> homepage);
CommandAnswer set_default_zoom(Store& store, StoreEvents& events, double zoom);
CommandAnswer set_new_tab_recents(Store& store, StoreEvents& events, bool show);
CommandAnswer set_show_bookmarks_bar(Store& store, StoreEvents& events, bool show);
CommandAnswer set_memory_saver(Store& store, StoreEvents& events, bool enabled);
CommandAnswer set_energy_saver(Store& store, StoreEvents& events, bool enabled);
CommandAnswer set_booster(Store& store, StoreEvents& events, bool enabled);
CommandAnswer set_autofill(Store& store, StoreEvents& events, bool enabled);
CommandAnswer set_password_save_offers(Store& store, StoreEvents& events, bool enabled);
CommandAnswer set_velmoray(Store& store, StoreEvents& events, bool enabled);

// History.
CommandAnswer get_history(Store& store, StoreEvents& events);
CommandAnswer recent_pages(Store& store, StoreEvents& events, std::size_t limit);
CommandAnswer remove_visit(Store& store, StoreEvents& events, std::string url, std::uint64_t visited_at);
CommandAnswer clear_history_since(Store& store, StoreEvents& events, std::uint64_t since);
CommandAnswer clear_history(Store& store, StoreEvents& events);

// Bookmarks.
CommandAnswer get_bookmarks(Store& store, StoreEvents& events);
CommandAnswer get_bookmark_folders(Store& store, StoreEvents& events);
CommandAnswer add_bookmark(Store& store, StoreEvents& events, std::string url, std::string title,
                           std::optional<std::uint64_t> folder);
CommandAnswer remove_bookmark(Store& store, StoreEvents& events, std::uint64_t id);
CommandAnswer rename_bookmark(Store& store, StoreEvents& events, std::uint64_t id, std::string title);
CommandAnswer set_bookmark_url(Store& store, StoreEvents& events, std::uint64_t id, std::string url);
CommandAnswer move_bookmark(Store& store, StoreEvents& events, std::uint64_t id, std::optional<std::uint64_t> folder);
CommandAnswer reorder_bookmark(Store& store, StoreEvents& events, std::uint64_t id, std::size_t index);
CommandAnswer create_bookmark_folder(Store& store, StoreEvents& events, std::string name,
                                     std::optional<std::uint64_t> parent);
CommandAnswer rename_bookmark_folder(Store& store, StoreEvents& events, std::uint64_t id, std::string name);
CommandAnswer delete_bookmark_folder(Store& store, StoreEvents& events, std::uint64_t id);
CommandAnswer move_bookmark_folder(Store& store, StoreEvents& events, std::uint64_t id,
                                   std::optional<std::uint64_t> parent);

}  // namespace store_command

}  // namespace parvello

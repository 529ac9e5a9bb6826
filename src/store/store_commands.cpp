// The Store's commands as the dispatcher calls them, and the settings view's JSON.
#include "src/store/store_commands.h"

#include "src/store/bookmark_commands.h"
#include "src/store/history.h"
#include "src/store/settings.h"
#include "src/store/settings_commands.h"
#include "src/store/store.h"

namespace parvello {
namespace {

json::Value options(std::initializer_list<std::pair<std::string_view, std::string_view>> list) {
  json::Array out;
  for (const auto& [value, label] : list) out.push_back(json::Object{{"value", value}, {"label", label}});
  return out;
}

CommandAnswer answer(const SettingsAnswer& a) {
  if (!a) return std::unexpected(a.error());
  return to_json(*a);
}

// A worker's answer as JSON, or the text of its failed save.
template <class T>
CommandAnswer answer_value(const StoreAnswer<T>& a) {
  if (!a) return std::unexpected(a.error());
  return json::to_value(*a);
}

CommandAnswer answer_null(const StoreAnswer<void>& a) {
  if (!a) return std::unexpected(a.error());
  return json::Value();
}

}  // namespace

json::Value to_json(const BrowserSettings& v) {
  return json::Object{
      {"searchEngine", search_engine_text(v.search_engine)},
      {"startup", startup_mode_text(v.startup)},
      {"chromeBehaviour", chrome_behaviour_text(v.chrome_behaviour)},
      {"homepage", v.homepage ? json::Value(*v.homepage) : json::Value()},
      {"defaultZoom", v.default_zoom},
      {"newTabRecents", v.new_tab_recents},
      {"showBookmarksBar", v.show_bookmarks_bar},
      {"memorySaver", v.memory_saver},
      {"energySaver", v.energy_saver},
      {"booster", v.booster},
      {"autofill", v.autofill},
      {"passwordSaveOffers", v.password_save_offers},
      {"velmoray", v.velmoray},
      {"zoomMin", kZoomMin},
      {"zoomMax", kZoomMax},
      {"searchEngines", options({{"google", "Google"}, {"duckDuckGo", "DuckDuckGo"}, {"bing", "Bing"}, {"brave", "Brave"}})},
      {"startupOptions", options({{"restore", "Reopen previous tabs"}, {"newTab", "New Tab page"}})},
      {"chromeOptions", options({{"always", "Always visible"}, {"autoHide", "Hide until pointer reaches top"}})},
  };
}

namespace store_command {

CommandAnswer get_browser_settings(Store& s, StoreEvents&) { return to_json(parvello::get_browser_settings(s)); }
CommandAnswer set_search_engine(Store& s, StoreEvents& e, std::string engine) {
  return answer(parvello::set_search_engine(s, e, engine));
}
CommandAnswer set_startup(Store& s, StoreEvents& e, std::string startup) {
  return answer(parvello::set_startup(s, e, startup));
}
CommandAnswer set_chrome_behaviour(Store& s, StoreEvents& e, std::string behaviour) {
  return answer(parvello::set_chrome_behaviour(s, e, behaviour));
}
CommandAnswer set_homepage(Store& s, StoreEvents& e, std::optional<std::string> homepage) {
  return answer(parvello::set_homepage(s, e, homepage ? std::optional<std::string_view>(*homepage) : std::nullopt));
}
CommandAnswer set_default_zoom(Store& s, StoreEvents& e, double zoom) {
  return answer(parvello::set_default_zoom(s, e, zoom));
}
CommandAnswer set_new_tab_recents(Store& s, StoreEvents& e, bool show) {
  return answer(parvello::set_new_tab_recents(s, e, show));
}
CommandAnswer set_show_bookmarks_bar(Store& s, StoreEvents& e, bool show) {
  return answer(parvello::set_show_bookmarks_bar(s, e, show));
}
CommandAnswer set_memory_saver(Store& s, StoreEvents& e, bool enabled) {
  return answer(parvello::set_memory_saver(s, e, enabled));
}
CommandAnswer set_energy_saver(Store& s, StoreEvents& e, bool enabled) {
  return answer(parvello::set_energy_saver(s, e, enabled));
}
CommandAnswer set_booster(Store& s, StoreEvents& e, bool enabled) { return answer(parvello::set_booster(s, e, enabled)); }
CommandAnswer set_autofill(Store& s, StoreEvents& e, bool enabled) {
  return answer(parvello::set_autofill(s, e, enabled));
}
CommandAnswer set_password_save_offers(Store& s, StoreEvents& e, bool enabled) {
  return answer(parvello::set_password_save_offers(s, e, enabled));
}
CommandAnswer set_velmoray(Store& s, StoreEvents& e, bool enabled) {
  return answer(parvello::set_velmoray(s, e, enabled));
}

CommandAnswer get_history(Store& s, StoreEvents&) { return json::to_value(parvello::get_history(s)); }
CommandAnswer recent_pages(Store& s, StoreEvents&, std::size_t limit) {
  return json::to_value(parvello::recent_pages(s, limit));
}
CommandAnswer remove_visit(Store& s, StoreEvents&, std::string url, std::uint64_t visited_at) {
  return answer_value(parvello::remove_visit(s, url, visited_at));
}
CommandAnswer clear_history_since(Store& s, StoreEvents&, std::uint64_t since) {
  return answer_value(parvello::clear_history_since(s, since));
}
CommandAnswer clear_history(Store& s, StoreEvents&) {
  return answer_null(parvello::clear_history(s));
}

CommandAnswer get_bookmarks(Store& s, StoreEvents&) { return json::to_value(parvello::get_bookmarks(s)); }
CommandAnswer get_bookmark_folders(Store& s, StoreEvents&) { return json::to_value(parvello::get_bookmark_folders(s)); }
CommandAnswer add_bookmark(Store& s, StoreEvents& e, std::string url, std::string title,
                           std::optional<std::uint64_t> folder) {
  return answer_value(parvello::add_bookmark(s, e, url, title, folder));
}
CommandAnswer remove_bookmark(Store& s, StoreEvents& e, std::uint64_t id) { return answer_value(parvello::remove_bookmark(s, e, id)); }
CommandAnswer rename_bookmark(Store& s, StoreEvents& e, std::uint64_t id, std::string title) {
  return answer_value(parvello::rename_bookmark(s, e, id, title));
}
CommandAnswer set_bookmark_url(Store& s, StoreEvents& e, std::uint64_t id, std::string url) {
  return answer_value(parvello::set_bookmark_url(s, e, id, url));
}
CommandAnswer move_bookmark(Store& s, StoreEvents& e, std::uint64_t id, std::optional<std::uint64_t> folder) {
  return answer_value(parvello::move_bookmark(s, e, id, folder));
}
CommandAnswer reorder_bookmark(Store& s, StoreEvents& e, std::uint64_t id, std::size_t index) {
  return answer_value(parvello::reorder_bookmark(s, e, id, index));
}
CommandAnswer create_bookmark_folder(Store& s, StoreEvents& e, std::string name, std::optional<std::uint64_t> parent) {
  return answer_value(parvello::create_bookmark_folder(s, e, name, parent));
}
CommandAnswer rename_bookmark_folder(Store& s, StoreEvents& e, std::uint64_t id, std::string name) {
  return answer_value(parvello::rename_bookmark_folder(s, e, id, name));
}
CommandAnswer delete_bookmark_folder(Store& s, StoreEvents& e, std::uint64_t id) {
  return answer_value(parvello::delete_bookmark_folder(s, e, id));
}
CommandAnswer move_bookmark_folder(Store& s, StoreEvents& e, std::uint64_t id, std::optional<std::uint64_t> parent) {
  return answer_value(parvello::move_bookmark_folder(s, e, id, parent));
}

}  // namespace store_command

}  // namespace parvello

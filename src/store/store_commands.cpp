// Dispatcher entries of the Store's commands, and the settings view's JSON.
#include "src/store/store_commands.h"

#include <algorithm>

#include "src/store/bookmark_commands.h"
#include "src/store/history.h"
#include "src/store/settings.h"
#include "src/store/settings_commands.h"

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

// The first failure in parameter order is the answer.
template <class... T>
std::expected<std::tuple<T...>, std::string> decode(std::expected<T, std::string>... results) {
  std::optional<std::string> error;
  ((!error && !results ? (error = results.error(), 0) : 0), ...);
  if (error) return std::unexpected(*error);
  return std::tuple<T...>(std::move(*results)...);
}

inline constexpr char kShow[] = "show";
inline constexpr char kEnabled[] = "enabled";

template <BrowserSettings (*Set)(Store&, StoreEvents&, bool), const char* Key>
CommandAnswer run_flag(Store& s, StoreEvents& e, CommandArgs& a) {
  const auto v = a.boolean(Key);
  if (!v) return std::unexpected(v.error());
  return to_json(Set(s, e, *v));
}

const StoreCommand kCommands[] = {
    // Settings.
    {"get_browser_settings",
     [](Store& s, StoreEvents&, CommandArgs&) -> CommandAnswer { return to_json(get_browser_settings(s)); }},
    {"set_search_engine",
     [](Store& s, StoreEvents& e, CommandArgs& a) -> CommandAnswer {
       const auto v = a.text("engine");
       if (!v) return std::unexpected(v.error());
       return answer(set_search_engine(s, e, *v));
     }},
    {"set_startup",
     [](Store& s, StoreEvents& e, CommandArgs& a) -> CommandAnswer {
       const auto v = a.text("startup");
       if (!v) return std::unexpected(v.error());
       return answer(set_startup(s, e, *v));
     }},
    {"set_chrome_behaviour",
     [](Store& s, StoreEvents& e, CommandArgs& a) -> CommandAnswer {
       const auto v = a.text("behaviour");
       if (!v) return std::unexpected(v.error());
       return answer(set_chrome_behaviour(s, e, *v));
     }},
    {"set_homepage",
     [](Store& s, StoreEvents& e, CommandArgs& a) -> CommandAnswer {
       const auto v = a.optional_text("homepage");
       if (!v) return std::unexpected(v.error());
       return to_json(set_homepage(s, e, *v ? std::optional<std::string_view>(**v) : std::nullopt));
     }},
    {"set_default_zoom",
     [](Store& s, StoreEvents& e, CommandArgs& a) -> CommandAnswer {
       const auto v = a.number("zoom");
       if (!v) return std::unexpected(v.error());
       return to_json(set_default_zoom(s, e, *v));
     }},
    {"set_new_tab_recents", run_flag<set_new_tab_recents, kShow>},
    {"set_show_bookmarks_bar", run_flag<set_show_bookmarks_bar, kShow>},
    {"set_memory_saver", run_flag<set_memory_saver, kEnabled>},
    {"set_energy_saver", run_flag<set_energy_saver, kEnabled>},
    {"set_booster", run_flag<set_booster, kEnabled>},
    {"set_autofill", run_flag<set_autofill, kEnabled>},
    {"set_password_save_offers", run_flag<set_password_save_offers, kEnabled>},
    {"set_velmoray", run_flag<set_velmoray, kEnabled>},
    {"get_download_dir",
     [](Store& s, StoreEvents&, CommandArgs&) -> CommandAnswer {
       const auto folder = get_download_dir(s);
       return folder ? json::Value(*folder) : json::Value();
     }},
    {"clear_download_dir",
     [](Store& s, StoreEvents&, CommandArgs&) -> CommandAnswer {
       clear_download_dir(s);
       return json::Value();
     }},

    // History.
    {"get_history",
     [](Store& s, StoreEvents&, CommandArgs&) -> CommandAnswer { return json::to_value(get_history(s)); }},
    {"recent_pages",
     [](Store& s, StoreEvents&, CommandArgs& a) -> CommandAnswer {
       const auto limit = a.index("limit");
       if (!limit) return std::unexpected(limit.error());
       return json::to_value(recent_pages(s, *limit));
     }},
    {"remove_visit",
     [](Store& s, StoreEvents&, CommandArgs& a) -> CommandAnswer {
       auto d = decode(a.text("url"), a.u64("visitedAt"));
       if (!d) return std::unexpected(d.error());
       return remove_visit(s, std::get<0>(*d), std::get<1>(*d));
     }},
    {"clear_history_since",
     [](Store& s, StoreEvents&, CommandArgs& a) -> CommandAnswer {
       const auto since = a.u64("since");
       if (!since) return std::unexpected(since.error());
       return clear_history_since(s, *since);
     }},
    {"clear_history",
     [](Store& s, StoreEvents&, CommandArgs&) -> CommandAnswer {
       clear_history(s);
       return json::Value();
     }},

    // Bookmarks.
    {"get_bookmarks",
     [](Store& s, StoreEvents&, CommandArgs&) -> CommandAnswer { return json::to_value(get_bookmarks(s)); }},
    {"get_bookmark_folders",
     [](Store& s, StoreEvents&, CommandArgs&) -> CommandAnswer { return json::to_value(get_bookmark_folders(s)); }},
    {"add_bookmark",
     [](Store& s, StoreEvents& e, CommandArgs& a) -> CommandAnswer {
       auto d = decode(a.text("url"), a.text("title"), a.optional_u64("folder"));
       if (!d) return std::unexpected(d.error());
       const auto& [url, title, folder] = *d;
       return json::to_value(add_bookmark(s, e, url, title, folder));
     }},
    {"remove_bookmark",
     [](Store& s, StoreEvents& e, CommandArgs& a) -> CommandAnswer {
       const auto id = a.u64("id");
       if (!id) return std::unexpected(id.error());
       return remove_bookmark(s, e, *id);
     }},
    {"rename_bookmark",
     [](Store& s, StoreEvents& e, CommandArgs& a) -> CommandAnswer {
       auto d = decode(a.u64("id"), a.text("title"));
       if (!d) return std::unexpected(d.error());
       return rename_bookmark(s, e, std::get<0>(*d), std::get<1>(*d));
     }},
    {"set_bookmark_url",
     [](Store& s, StoreEvents& e, CommandArgs& a) -> CommandAnswer {
       auto d = decode(a.u64("id"), a.text("url"));
       if (!d) return std::unexpected(d.error());
       return set_bookmark_url(s, e, std::get<0>(*d), std::get<1>(*d));
     }},
    {"move_bookmark",
     [](Store& s, StoreEvents& e, CommandArgs& a) -> CommandAnswer {
       auto d = decode(a.u64("id"), a.optional_u64("folder"));
       if (!d) return std::unexpected(d.error());
       return move_bookmark(s, e, std::get<0>(*d), std::get<1>(*d));
     }},
    {"reorder_bookmark",
     [](Store& s, StoreEvents& e, CommandArgs& a) -> CommandAnswer {
       auto d = decode(a.u64("id"), a.index("index"));
       if (!d) return std::unexpected(d.error());
       return reorder_bookmark(s, e, std::get<0>(*d), std::get<1>(*d));
     }},
    {"create_bookmark_folder",
     [](Store& s, StoreEvents& e, CommandArgs& a) -> CommandAnswer {
       auto d = decode(a.text("name"), a.optional_u64("parent"));
       if (!d) return std::unexpected(d.error());
       return json::to_value(create_bookmark_folder(s, e, std::get<0>(*d), std::get<1>(*d)));
     }},
    {"rename_bookmark_folder",
     [](Store& s, StoreEvents& e, CommandArgs& a) -> CommandAnswer {
       auto d = decode(a.u64("id"), a.text("name"));
       if (!d) return std::unexpected(d.error());
       return rename_bookmark_folder(s, e, std::get<0>(*d), std::get<1>(*d));
     }},
    {"delete_bookmark_folder",
     [](Store& s, StoreEvents& e, CommandArgs& a) -> CommandAnswer {
       const auto id = a.u64("id");
       if (!id) return std::unexpected(id.error());
       return delete_bookmark_folder(s, e, *id);
     }},
    {"move_bookmark_folder",
     [](Store& s, StoreEvents& e, CommandArgs& a) -> CommandAnswer {
       auto d = decode(a.u64("id"), a.optional_u64("parent"));
       if (!d) return std::unexpected(d.error());
       return move_bookmark_folder(s, e, std::get<0>(*d), std::get<1>(*d));
     }},
};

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

std::span<const StoreCommand> store_commands() { return kCommands; }

const StoreCommand* find_store_command(std::string_view name) {
  const auto it = std::ranges::find(kCommands, name, &StoreCommand::name);
  return it == std::end(kCommands) ? nullptr : &*it;
}

}  // namespace parvello

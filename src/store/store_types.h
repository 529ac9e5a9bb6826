// Records held by the Store: the settings document, history visits,
// recently closed tabs and the bookmark tree. Field order is the order in
// which each record is written to disk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/json/json.h"
#include "src/store/update_policy.h"

namespace parvello {

enum class SearchEngine : std::uint8_t { Google = 0, DuckDuckGo = 1, Bing = 2, Brave = 3 };
enum class StartupMode : std::uint8_t { Restore = 0, NewTab = 1 };
enum class ChromeBehaviour : std::uint8_t { Always = 0, AutoHide = 1 };

}  // namespace parvello

namespace parvello::json {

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

}  // namespace parvello::json

namespace parvello {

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

  static constexpr auto json_record() {
    return json::record<SettingsFile>(
        "SettingsFile",
        json::field("bui_complete", &SettingsFile::bui_complete),
        json::field("download_dir", &SettingsFile::download_dir),
        json::field("search_engine", &SettingsFile::search_engine),
        json::field("startup", &SettingsFile::startup),
        json::field("chrome_behaviour", &SettingsFile::chrome_behaviour),
        json::field("homepage", &SettingsFile::homepage),
        json::field("default_zoom", &SettingsFile::default_zoom),
        json::field("new_tab_recents", &SettingsFile::new_tab_recents),
        json::field("show_bookmarks_bar", &SettingsFile::show_bookmarks_bar),
        json::field("memory_saver", &SettingsFile::memory_saver),
        json::field("energy_saver", &SettingsFile::energy_saver),
        json::field("booster", &SettingsFile::booster),
        json::field("autofill", &SettingsFile::autofill),
        json::field("password_save_offers", &SettingsFile::password_save_offers),
        json::field("velmoray", &SettingsFile::velmoray),
        json::field("whats_new_seen", &SettingsFile::whats_new_seen),
        json::field("update", &SettingsFile::update))
        .objects_only();
  }
};

struct HistoryEntry {
  std::string url;
  std::string title;
  std::uint64_t visited_at = 0;
  std::uint64_t visit_id = 0;
  std::uint64_t journey_id = 0;
  std::optional<std::uint64_t> predecessor_id;
  std::string window_id;
  std::string tab_id;

  friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;

  static constexpr auto json_record() {
    return json::record<HistoryEntry>(
        "HistoryEntry",
        json::required("url", &HistoryEntry::url),
        json::required("title", &HistoryEntry::title),
        json::required("visited_at", &HistoryEntry::visited_at),
        json::field("visit_id", &HistoryEntry::visit_id),
        json::field("journey_id", &HistoryEntry::journey_id),
        json::field("predecessor_id", &HistoryEntry::predecessor_id),
        json::field("window_id", &HistoryEntry::window_id),
        json::field("tab_id", &HistoryEntry::tab_id));
  }
};

struct ClosedTab {
  std::string url;
  std::string title;
  std::uint64_t index = 0;
  std::uint64_t closed_at = 0;
  std::optional<std::string> favicon;
  bool pinned = false;

  friend bool operator==(const ClosedTab&, const ClosedTab&) = default;

  static constexpr auto json_record() {
    return json::record<ClosedTab>(
        "ClosedTab",
        json::required("url", &ClosedTab::url),
        json::required("title", &ClosedTab::title),
        json::required("index", &ClosedTab::index),
        json::required("closed_at", &ClosedTab::closed_at),
        json::field("favicon", &ClosedTab::favicon),
        json::field("pinned", &ClosedTab::pinned));
  }
};

struct Bookmark {
  std::uint64_t id = 0;
  std::string url;
  std::string title;
  std::uint64_t added_at = 0;
  std::optional<std::uint64_t> folder;  // none: top level
  std::uint64_t position = 0;

  friend bool operator==(const Bookmark&, const Bookmark&) = default;

  static constexpr auto json_record() {
    return json::record<Bookmark>(
        "Bookmark",
        json::required("id", &Bookmark::id),
        json::required("url", &Bookmark::url),
        json::required("title", &Bookmark::title),
        json::required("added_at", &Bookmark::added_at),
        json::field("folder", &Bookmark::folder),
        json::field("position", &Bookmark::position));
  }
};

struct BookmarkFolder {
  std::uint64_t id = 0;
  std::string name;
  std::optional<std::uint64_t> parent;  // none: top level
  std::uint64_t added_at = 0;
  std::uint64_t position = 0;

  friend bool operator==(const BookmarkFolder&, const BookmarkFolder&) = default;

  static constexpr auto json_record() {
    return json::record<BookmarkFolder>(
        "BookmarkFolder",
        json::required("id", &BookmarkFolder::id),
        json::required("name", &BookmarkFolder::name),
        json::field("parent", &BookmarkFolder::parent),
        json::required("added_at", &BookmarkFolder::added_at),
        json::field("position", &BookmarkFolder::position));
  }
};

struct BookmarksFile {
  std::uint64_t next_id = 0;  // the last id handed out, shared by bookmarks and folders
  std::vector<Bookmark> items;
  std::vector<BookmarkFolder> folders;

  friend bool operator==(const BookmarksFile&, const BookmarksFile&) = default;

  static constexpr auto json_record() {
    return json::record<BookmarksFile>(
        "BookmarksFile",
        json::required("next_id", &BookmarksFile::next_id),
        json::required("items", &BookmarksFile::items),
        json::field("folders", &BookmarksFile::folders));
  }
};

}  // namespace parvello

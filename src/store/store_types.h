// Records held by the Store: the settings document, history visits,
// recently closed tabs and the bookmark tree. Field order is the order in
// which each record is written to disk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/store/update_policy.h"

namespace parvello {

enum class SearchEngine : std::uint8_t { Google = 0, DuckDuckGo = 1, Bing = 2, Brave = 3 };
enum class StartupMode : std::uint8_t { Restore = 0, NewTab = 1 };
enum class ChromeBehaviour : std::uint8_t { Always = 0, AutoHide = 1 };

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
};

struct ClosedTab {
  std::string url;
  std::string title;
  std::uint64_t index = 0;
  std::uint64_t closed_at = 0;
  std::optional<std::string> favicon;
  bool pinned = false;

  friend bool operator==(const ClosedTab&, const ClosedTab&) = default;
};

struct Bookmark {
  std::uint64_t id = 0;
  std::string url;
  std::string title;
  std::uint64_t added_at = 0;
  std::optional<std::uint64_t> folder;  // none: top level
  std::uint64_t position = 0;

  friend bool operator==(const Bookmark&, const Bookmark&) = default;
};

struct BookmarkFolder {
  std::uint64_t id = 0;
  std::string name;
  std::optional<std::uint64_t> parent;  // none: top level
  std::uint64_t added_at = 0;
  std::uint64_t position = 0;

  friend bool operator==(const BookmarkFolder&, const BookmarkFolder&) = default;
};

struct BookmarksFile {
  std::uint64_t next_id = 0;  // the last id handed out, shared by bookmarks and folders
  std::vector<Bookmark> items;
  std::vector<BookmarkFolder> folders;

  friend bool operator==(const BookmarksFile&, const BookmarksFile&) = default;
};

}  // namespace parvello

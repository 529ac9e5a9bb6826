// The Store's records that commands answer with: history visits, recently
// closed tabs and the bookmark tree's two kinds (each written to disk in the
// same form, field order being the file's key order), and the other
// browsers' bookmarks files found for import.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "contract/addresses.h"
#include "platform/json/json.h"

namespace parvello {

struct HistoryEntry {
  StoredAddress url;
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
  StoredAddress url;
  std::string title;
  std::uint64_t index = 0;
  std::uint64_t closed_at = 0;
  std::optional<std::string> favicon;
  bool pinned = false;
  // The closed tab's own key (`TabRecord::key`): the session file names the
  // same tab by it. None in files written before tabs had keys.
  std::optional<std::string> key;

  friend bool operator==(const ClosedTab&, const ClosedTab&) = default;

  static constexpr auto json_record() {
    return json::record<ClosedTab>(
        "ClosedTab",
        json::required("url", &ClosedTab::url),
        json::required("title", &ClosedTab::title),
        json::required("index", &ClosedTab::index),
        json::required("closed_at", &ClosedTab::closed_at),
        json::field("favicon", &ClosedTab::favicon),
        json::field("pinned", &ClosedTab::pinned),
        json::field("key", &ClosedTab::key));
  }
};

struct Bookmark {
  std::uint64_t id = 0;
  StoredAddress url;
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

// Another browser's bookmarks file that an import would read: which browser
// and profile, where, and how many bookmarks it holds.
struct FoundBookmarkFile {
  std::string browser;
  std::string profile;
  std::string path;
  std::uint64_t count = 0;

  static constexpr auto json_record() {
    return json::record<FoundBookmarkFile>("FoundBookmarkFile", json::required("browser", &FoundBookmarkFile::browser),
                                           json::required("profile", &FoundBookmarkFile::profile),
                                           json::required("path", &FoundBookmarkFile::path),
                                           json::required("count", &FoundBookmarkFile::count));
  }
};

// A file of the data folder that cannot be saved: its name ("history.json")
// and the failure ("could not save <path>: <reason>").
struct UnsavedFile {
  std::string file;
  std::string reason;

  static constexpr auto json_record() {
    return json::record<UnsavedFile>("UnsavedFile", json::required("file", &UnsavedFile::file),
                                     json::required("reason", &UnsavedFile::reason));
  }
};

}  // namespace parvello

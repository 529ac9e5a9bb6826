// Records held by the Store: the settings document (contract/settings_table.h),
// history visits, recently closed tabs and the bookmark tree (the records
// answers carry are in contract/records/store.h). Field order is
// the order in which each record is written to disk.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "contract/records/store.h"
#include "contract/settings_table.h"
#include "platform/json/json.h"

namespace parvello {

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

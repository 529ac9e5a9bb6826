// The bookmarks files of other Chromium-based browsers on this machine.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "contract/records/store.h"

namespace parvello {

// Where to look: the values of LOCALAPPDATA, APPDATA, XDG_CONFIG_HOME and HOME.
struct BookmarkSearchEnvironment {
  std::optional<std::string> local_app_data;
  std::optional<std::string> app_data;
  std::optional<std::string> xdg_config_home;
  std::optional<std::string> home;
  static BookmarkSearchEnvironment from_process();
};

// The files whose import would read at least one bookmark: by base folder,
// then browser, then profile path. Whatever cannot be read is left out.
std::vector<FoundBookmarkFile> find_browser_bookmark_files(const BookmarkSearchEnvironment& env);

}  // namespace parvello

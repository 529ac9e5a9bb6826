/*
 * Turns the process environment into a list of importable bookmarks files. Each usable base folder
 * is joined with a table of browser folders, the profile folders below are collected and sorted,
 * and each file is read and parsed to count its entries. Filesystem queries use error codes and
 * failed reads or parses are skipped, so one bad profile does not end the search.
 * import_found_bookmarks repeats the search and matches a path by exact text, so path spelling
 * must stay stable between runs.
 */
#include "src/store/browser_bookmark_files.h"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <system_error>

#include "platform/fs/fs.h"
#include "platform/json/reader.h"
#include "src/store/bookmark_import.h"

namespace parvello {

namespace {

struct BrowserFolder {
  std::string_view browser;
  std::string_view folder;
};

// Below LOCALAPPDATA and APPDATA.
constexpr BrowserFolder kAppDataBrowsers[] = {
    {"Google Chrome", "Google/Chrome"},
    {"Microsoft Edge", "Microsoft/Edge"},
    {"Brave", "BraveSoftware/Brave-Browser"},
    {"Vivaldi", "Vivaldi"},
    {"Chromium", "Chromium"},
    {"Opera", "Opera Software/Opera Stable"},
    {"Opera GX", "Opera Software/Opera GX Stable"},
};

// Below the XDG configuration folder, where these browsers keep their
// profiles on Linux.
constexpr BrowserFolder kConfigBrowsers[] = {
    {"Google Chrome", "google-chrome"},
    {"Microsoft Edge", "microsoft-edge"},
    {"Brave", "BraveSoftware/Brave-Browser"},
    {"Vivaldi", "vivaldi"},
    {"Chromium", "chromium"},
};

// Keeps an unset variable (none) apart from one set to an empty string; callers here skip both.
std::optional<std::string> env_value(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

bool has_bookmarks_file(const std::filesystem::path& dir) {
  std::error_code ec;
  // With the error code overload, a missing or unreadable path gives false instead of throwing.
  return std::filesystem::is_regular_file(dir / "Bookmarks", ec);
}

// Subfolders of `dir`; a folder that cannot be listed gives none.
std::vector<std::filesystem::path> subfolders(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> found;
  std::error_code ec;
  // If the folder cannot be opened, the iterator equals `end` and `ec` is set. A failure in a
  // later increment ends the loop but keeps the subfolders already found.
  std::filesystem::directory_iterator it(dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (it->is_directory(kind) && !kind) found.push_back(it->path());
  }
  return found;
}

// Level 1 and 2 below the browser's folder; no descent below a hit.
std::vector<std::filesystem::path> candidates(const std::filesystem::path& browser_dir) {
  std::vector<std::filesystem::path> found;
  for (const auto& level1 : subfolders(browser_dir)) {
    // Covers both layouts: a profile directly below the browser's folder, such as
    // google-chrome/Default, and one a level deeper, such as Google/Chrome/User Data/Default.
    if (has_bookmarks_file(level1)) {
      found.push_back(level1);
      continue;
    }
    for (const auto& level2 : subfolders(level1)) {
      if (has_bookmarks_file(level2)) found.push_back(level2);
    }
  }
  // Component by component, each compared by the ordinal values of its bytes.
  std::ranges::sort(found, [](const auto& a, const auto& b) {
    // Listing order is unspecified, hence the sort. Comparing whole strings would put "a-b" before
    // "a/b", since '-' is below '/'; by component, "a" comes before "a-b".
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](const auto& x, const auto& y) { return x.native() < y.native(); });
  });
  return found;
}

void search(const std::filesystem::path& base, std::span<const BrowserFolder> browsers,
            std::vector<FoundBookmarkFile>& out) {
  for (const auto& [browser, folder] : browsers) {
    // The tables use forward slashes; make_preferred turns them into the platform's separator
    // before the path is reported.
    const auto browser_dir = base / std::filesystem::path(std::string(folder)).make_preferred();
    std::error_code ec;
    if (!std::filesystem::is_directory(browser_dir, ec)) continue;
    for (const auto& dir : candidates(browser_dir)) {
      const auto file = dir / "Bookmarks";
      auto bytes = fs::read_file(file);
      if (!bytes || !json::validate_utf8(*bytes)) continue;
      auto entries = parse_import_document(*bytes);
      if (!entries) continue;
      std::string profile = dir.filename().string();
      if (profile.empty()) profile = "Default";
      out.push_back({std::string(browser), std::move(profile), file.string(), entries->size()});
    }
  }
}

}  // namespace

BookmarkSearchEnvironment BookmarkSearchEnvironment::from_process() {
  // Filled by position, so the order must match the struct's field declarations.
  return {env_value("LOCALAPPDATA"), env_value("APPDATA"), env_value("XDG_CONFIG_HOME"), env_value("HOME")};
}

std::vector<FoundBookmarkFile> find_browser_bookmark_files(const BookmarkSearchEnvironment& env) {
  std::vector<FoundBookmarkFile> found;
  for (const auto& base : {env.local_app_data, env.app_data}) {
    if (base && !base->empty()) search(*base, kAppDataBrowsers, found);
  }
  // The XDG rules: a relative XDG_CONFIG_HOME is ignored.
  std::optional<std::filesystem::path> config;
  if (env.xdg_config_home && !env.xdg_config_home->empty() && std::filesystem::path(*env.xdg_config_home).is_absolute()) {
    config = *env.xdg_config_home;
  } else if (env.home && !env.home->empty()) {
    // Reached when XDG_CONFIG_HOME is unset, empty or relative; without a HOME value either, the
    // configuration folder is not searched.
    config = std::filesystem::path(*env.home) / ".config";
  }
  if (config) search(*config, kConfigBrowsers, found);
  return found;
}

}  // namespace parvello

/*
 * Opens a downloaded file or shows it in its folder, given only the record's id. Both commands
 * turn the id into a path, check that something is there, and call the host last, so a missing
 * file gets a message of its own. An unknown id ends either command before the disk is looked at,
 * and each failure comes back as the command's error.
 */
#include "src/store/download_commands.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "src/store/downloads.h"
#include "src/store/store.h"
#include "src/tab_model/app_handles.h"

namespace parvello {

namespace {

// The record's path by id, from a copy of the list.
std::expected<std::string, std::string> download_path(const host::AppHost& app, std::uint64_t id) {
  auto store = managed_store_of(app);
  if (!store) return std::unexpected(std::string("unknown download id"));
  const auto records = store_downloads_snapshot(*store);
  auto it = std::ranges::find(records, id, &Download::id);
  if (it == records.end()) return std::unexpected(std::string("unknown download id"));
  return it->path;
}

// Makes the path absolute and checks that something is there before the
// file manager is asked to show it.
host::Result<> reveal_in_folder(const host::AppHost& app, const std::string& path) {
  // Checked first because some standard libraries resolve an empty path to the working folder,
  // which exists and would then be shown.
  if (path.empty()) return std::unexpected(std::string("cannot make an empty path absolute"));
  std::error_code ec;
  const auto absolute = std::filesystem::absolute(path, ec);
  if (ec) return std::unexpected(ec.message());
  const auto status = std::filesystem::status(absolute, ec);
  if (ec || !std::filesystem::exists(status)) return std::unexpected(std::string("path doesn't exist"));
  return app.reveal_path(absolute);
}

}  // namespace

Answered<void> open_download_command(const host::AppHost& app, const host::Invocation&, std::uint64_t id) {
  auto path = download_path(app, id);
  if (!path) return std::unexpected(path.error());
  std::error_code ec;
  const auto status = std::filesystem::status(*path, ec);
  // The status follows links, so a link whose target is gone counts as missing, and so does a path
  // that cannot be examined.
  if (ec || !std::filesystem::exists(status)) {
    return std::unexpected(std::string("that file is no longer where it was saved"));
  }
  auto opened = app.open_path(*path);
  if (!opened) return std::unexpected(opened.error());
  return {};
}

Answered<void> reveal_download_command(const host::AppHost& app, const host::Invocation&, std::uint64_t id) {
  auto path = download_path(app, id);
  if (!path) return std::unexpected(path.error());
  auto revealed = reveal_in_folder(app, *path);
  if (!revealed) return std::unexpected(revealed.error());
  return {};
}

}  // namespace parvello

// The two settings the shell itself reads and writes: the first-run flag
// `bui_complete` and, after an installed update, the update policy's
// `installed_version` and `installed_sha256`. Other members of settings.json
// are kept as they are. Stands in until the Store's settings accessors serve
// the setup step and the first-run gate.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "platform/json/json.h"

namespace parvello {

class SettingsFlags {
 public:
  // Reads settings.json of the data folder. The flag is the file's value; a
  // fresh profile (none of the program's data files) starts false, any
  // other folder without the key true. A missing key is saved at once.
  static SettingsFlags load(const std::filesystem::path& data_dir);

  SettingsFlags(SettingsFlags&& other) noexcept;

  bool bui_complete();
  void mark_bui_complete();
  void set_installed_update(const std::optional<std::string>& version, const std::string& sha256);

  const std::filesystem::path& path() const { return path_; }

 private:
  SettingsFlags() = default;
  void save_locked();

  std::mutex mutex_;
  std::filesystem::path path_;
  json::Value settings_;
  bool unusable_file_ = false;  // moved aside before the first save
};

}  // namespace parvello

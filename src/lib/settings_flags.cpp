/*
 * Holds settings.json as one JSON value in memory and writes the whole of it back after a change,
 * so members it does not know survive. `load` reads the file and fills in a missing first-run
 * flag; the later calls take the mutex, change the value and end in `save_locked`, which expects
 * the mutex to be held already.
 */
#include "src/lib/settings_flags.h"

#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/fs/write_json_atomic.h"

namespace parvello {

namespace {

constexpr const char* kProfileFiles[] = {"settings.json", "history.json", "bookmarks.json",
                                         "downloads.json", "closed.json", "session.json"};

}  // namespace

// A mutex cannot be moved, so the new object starts with one of its own; `load` returns by value
// through this.
SettingsFlags::SettingsFlags(SettingsFlags&& other) noexcept
    : path_(std::move(other.path_)), settings_(std::move(other.settings_)), unusable_file_(other.unusable_file_) {}

SettingsFlags SettingsFlags::load(const std::filesystem::path& data_dir) {
  SettingsFlags flags;
  flags.path_ = data_dir / "settings.json";
  bool fresh = true;
  // One existing file is enough: a folder holding only history.json is not fresh and gets the flag
  // true.
  for (const char* name : kProfileFiles) {
    std::error_code ec;
    if (std::filesystem::exists(data_dir / name, ec)) fresh = false;
  }
  auto bytes = fs::read_file(flags.path_);
  std::optional<json::Value> parsed;
  if (bytes) {
    auto value = json::parse(*bytes);
    if (value && value->is_object()) {
      parsed = std::move(*value);
    } else {
      flags.unusable_file_ = true;
    }
  }
  flags.settings_ = parsed ? std::move(*parsed) : json::Value(json::Object());
  const json::Value* flag = flags.settings_.find("bui_complete");
  if (!flag || !flag->is_bool()) {
    flags.settings_.set("bui_complete", !fresh);
    std::lock_guard lock(flags.mutex_);
    flags.save_locked();
  }
  return flags;
}

bool SettingsFlags::bui_complete() {
  std::lock_guard lock(mutex_);
  return settings_["bui_complete"].as_bool().value_or(true);
}

void SettingsFlags::mark_bui_complete() {
  std::lock_guard lock(mutex_);
  settings_.set("bui_complete", true);
  save_locked();
}

void SettingsFlags::set_installed_update(const std::optional<std::string>& version, const std::string& sha256) {
  std::lock_guard lock(mutex_);
  // Other members of `update` are kept, and anything but an object is replaced by one. No version
  // is stored as null.
  json::Value update = settings_["update"].is_object() ? settings_["update"] : json::Value(json::Object());
  update.set("installed_version", version ? json::Value(*version) : json::Value());
  update.set("installed_sha256", sha256);
  settings_.set("update", std::move(update));
  save_locked();
}

void SettingsFlags::save_locked() {
  if (unusable_file_) {
    // A damaged file is kept aside rather than lost to the first save.
    std::error_code ec;
    auto aside = path_;
    aside += ".corrupt-" + std::to_string(clock::now_unix_ms());
    std::filesystem::rename(path_, aside, ec);
    // Cleared so that the next save does not move the newly written file aside too.
    unusable_file_ = false;
  }
  (void)fs::write_json_atomic(fs::take_write_ticket(path_), json::write_pretty(settings_));
}

}  // namespace parvello

// Helpers shared by the Store's tests.
#pragma once

#include <filesystem>
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/fs/test_dir.h"
#include "src/store/store.h"
#include "src/store/store_events.h"

namespace parvello::testing {

// Records what the commands announce; safe to share between threads.
class RecordingEvents final : public StoreEvents {
 public:
  void emit(std::string_view event) override { add(std::string(event)); }
  void autofill_changed(bool enabled) override { add(enabled ? "autofill:true" : "autofill:false"); }
  void velmoray_changed() override { add("velmoray"); }
  std::vector<std::string> take() {
    std::lock_guard lock(mutex);
    return std::exchange(log, {});
  }
  std::mutex mutex;
  std::vector<std::string> log;

 private:
  void add(std::string s) {
    std::lock_guard lock(mutex);
    log.push_back(std::move(s));
  }
};

inline std::string read(const std::filesystem::path& p) { return fs::read_file(p).value_or("<missing>"); }

inline void put(const std::filesystem::path& p, std::string_view bytes) {
  ASSERT_TRUE(fs::write_file_bytes(p, bytes));
}

// Names of the files in a directory, sorted.
inline std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// A data directory on a fixed clock.
struct StoreFixture {
  StoreFixture() : clock_(std::make_shared<clock::ManualClock>(kNow)), scope_(clock_) {}
  static constexpr std::int64_t kNow = 1'700'000'000'000;
  std::filesystem::path path(std::string_view name) const { return dir.path() / name; }
  std::unique_ptr<Store> load() { return load_store(dir.path()); }

  fs::testing::TestDir dir;
  std::shared_ptr<clock::ManualClock> clock_;
  clock::ScopedClock scope_;
};

inline constexpr std::string_view kDefaultSettings =
    "{\n"
    "  \"bui_complete\": false,\n"
    "  \"download_dir\": null,\n"
    "  \"search_engine\": \"google\",\n"
    "  \"startup\": \"restore\",\n"
    "  \"chrome_behaviour\": \"always\",\n"
    "  \"homepage\": null,\n"
    "  \"default_zoom\": 1.0,\n"
    "  \"new_tab_recents\": true,\n"
    "  \"show_bookmarks_bar\": false,\n"
    "  \"memory_saver\": false,\n"
    "  \"energy_saver\": false,\n"
    "  \"booster\": false,\n"
    "  \"autofill\": true,\n"
    "  \"password_save_offers\": true,\n"
    "  \"velmoray\": true,\n"
    "  \"whats_new_seen\": null,\n"
    "  \"update\": {\n"
    "    \"auto_check\": true,\n"
    "    \"channel\": \"stable\",\n"
    "    \"last_checked\": null,\n"
    "    \"skipped_version\": null,\n"
    "    \"installed_version\": null,\n"
    "    \"installed_sha256\": null,\n"
    "    \"device_id\": null\n"
    "  }\n"
    "}";

// kDefaultSettings with one member's value replaced ("bui_complete", "true").
inline std::string settings_with(std::string_view key, std::string_view value) {
  std::string s(kDefaultSettings);
  const std::string needle = "\"" + std::string(key) + "\": ";
  const auto at = s.find(needle) + needle.size();
  const auto end = s.find_first_of(",\n", at);
  s.replace(at, end - at, value);
  return s;
}

}  // namespace parvello::testing

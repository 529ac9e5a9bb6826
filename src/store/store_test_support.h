// Helpers shared by the Store's tests.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock/clock.h"
#include "platform/fs/fs.h"
#include "platform/fs/test_dir.h"
#include "src/store/settings.h"
#include "src/store/store.h"
#include "src/store/store_events.h"
#include "tests/support/test_paths.h"

namespace parvello::testing {

// Records what the commands announce; safe to share between threads.
class RecordingEvents final : public StoreEvents {
 public:
  void emit(std::string_view event) override { add(std::string(event)); }
  void autofill_changed(bool enabled) override { add(enabled ? "autofill:true" : "autofill:false"); }
  void velmoray_changed() override { add("velmoray"); }
  void settings_changed(const SettingsView& view) override {
    add(std::string(kSettingsChanged));
    std::lock_guard lock(mutex);
    views.push_back(view);
  }
  std::vector<std::string> take() {
    std::lock_guard lock(mutex);
    return std::exchange(log, {});
  }
  std::mutex mutex;
  std::vector<std::string> log;
  // The views settings-changed carried, in order.
  std::vector<SettingsView> views;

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

// The goldens of src/store/testdata: settings.json of a fresh profile
// ("settings.json") and the settings view it gives ("settings_view.json").
// `PARVELLO_UPDATE_GOLDENS=1 ctest --preset default -R store_test` rewrites
// them from the code (see src/store/README.md).
inline std::filesystem::path golden_path(std::string_view name) {
  return std::filesystem::path(PARVELLO_SOURCE_DIR) / "src" / "store" / "testdata" / name;
}

inline std::string golden(std::string_view name) {
  return fs::read_file(golden_path(name)).value_or("<missing golden>");
}

// Compares a text with its golden, or rewrites the golden when asked to.
inline void expect_golden(std::string_view name, std::string_view actual) {
  if (std::getenv("PARVELLO_UPDATE_GOLDENS") != nullptr) {
    ASSERT_TRUE(fs::write_file_bytes(golden_path(name), actual)) << name;
    return;
  }
  EXPECT_EQ(actual, golden(name)) << name;
}

// While the goldens are rewritten, the code's own bytes, so that the tests
// derived from it agree with the golden being written.
inline const std::string kDefaultSettings = std::getenv("PARVELLO_UPDATE_GOLDENS") != nullptr
                                                ? serialize_settings_file(SettingsFile{})
                                                : golden("settings.json");

// A settings.json text with one member's value replaced: the first
// `"<key>": ` up to the next comma or line break.
inline std::string replace_member(std::string s, std::string_view key, std::string_view value) {
  const std::string needle = "\"" + std::string(key) + "\": ";
  const auto found = s.find(needle);
  if (found == std::string::npos) return "<no member " + std::string(key) + ">";
  const auto at = found + needle.size();
  const auto end = s.find_first_of(",\n", at);
  s.replace(at, end - at, value);
  return s;
}

// kDefaultSettings with one member's value replaced ("bui_complete", "true").
inline std::string settings_with(std::string_view key, std::string_view value) {
  return replace_member(kDefaultSettings, key, value);
}

}  // namespace parvello::testing

#include "src/lib/save_notices.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "src/dispatch/event_emit.h"
#include "src/tab_model/app_handles.h"

namespace parvello {
namespace {

// What the last write of each file said, and what the windows were last told.
struct SaveStatus {
  std::mutex mutex;
  std::map<std::string, std::optional<std::string>> latest;
  std::map<std::string, std::optional<std::string>> told;
};

// Tells the windows, on the main thread, how the files stand as this runs:
// writes end on whichever thread made them, and the word of a failure must
// not reach the windows after that of a later save that succeeded.
void tell_windows(const WeakApp& weak, const std::shared_ptr<SaveStatus>& status) {
  auto app = weak.lock();
  if (!app) return;
  (void)app->post_to_main_thread([weak, status] {
    auto app = weak.lock();
    if (!app) return;
    std::vector<UnsavedFile> unsaved;
    std::vector<std::string> saved;
    {
      std::lock_guard lock(status->mutex);
      for (const auto& [name, failure] : status->latest) {
        auto& told = status->told[name];
        if (failure == told) continue;
        if (failure) {
          unsaved.push_back({name, *failure});
        } else {
          saved.push_back(name);
        }
        told = failure;
      }
    }
    for (const auto& file : unsaved) send_event<"store-unsaved">(*app, file);
    for (const auto& file : saved) send_event<"store-saved">(*app, file);
  });
}

}  // namespace

void watch_data_saves(const host::AppHost& app, Store& store, SiteStore& permissions) {
  auto status = std::make_shared<SaveStatus>();
  auto note = [weak = WeakApp(app), status](std::string name, const std::optional<std::string>& failure) {
    {
      std::lock_guard lock(status->mutex);
      status->latest[std::move(name)] = failure;
    }
    tell_windows(weak, status);
  };
  store.watch_saves([note](StoreFile file, const std::optional<std::string>& failure) {
    note(std::string(store_file_name(file)), failure);
  });
  permissions.watch_saves(
      [note](const std::optional<std::string>& failure) { note(std::string(kPermissionFileName), failure); });
}

}  // namespace parvello

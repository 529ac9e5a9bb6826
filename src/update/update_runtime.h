// The update subsystem's state for the whole process: the status of the
// last finished check and the flags that admit one check, one automatic
// decision and one install at a time.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/host/app_host.h"
#include "src/update/selection.h"

namespace parvello {

class Store;

struct UpdateRuntime {
  std::mutex mutex;  // guards last_status only
  UpdateStatus last_status;
  std::atomic<bool> checking{false};
  std::atomic<bool> auto_check_started{false};
  // Set while an install runs, so a second one cannot swap in a
  // half-written file or replace the real ".old".
  std::atomic<bool> installing{false};
};

// Setup step: the runtime, with the status unknown and every flag clear.
void manage_update_runtime(const host::AppHost& app);
std::shared_ptr<UpdateRuntime> managed_update_runtime(const host::AppHost& app);
// The Store as the shell keeps it in the managed state.
std::shared_ptr<Store> update_store(const host::AppHost& app);

}  // namespace parvello

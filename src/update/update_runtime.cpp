/*
 * Puts the update runtime into the host's managed state and hands it and the Store out as shared
 * pointers, null when none is managed, so callers test before use.
 */
#include "src/update/update_runtime.h"

namespace parvello {

void manage_update_runtime(const host::AppHost& app) {
  app.manage<std::shared_ptr<UpdateRuntime>>(std::make_shared<UpdateRuntime>());
}

std::shared_ptr<UpdateRuntime> managed_update_runtime(const host::AppHost& app) {
  auto held = app.try_state<std::shared_ptr<UpdateRuntime>>();
  return held ? *held : nullptr;
}

std::shared_ptr<Store> update_store(const host::AppHost& app) {
  auto held = app.try_state<std::shared_ptr<Store>>();
  return held ? *held : nullptr;
}

}  // namespace parvello

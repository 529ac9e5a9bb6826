/*
 * Reaches the Store through the managed state and rebuilds an AppHost from a weak core; both
 * answer empty when nothing is there.
 */
#include "src/tab_model/app_handles.h"

namespace parvello {

std::shared_ptr<Store> managed_store_of(const host::AppHost& app) {
  auto slot = app.try_state<std::shared_ptr<Store>>();
  return slot ? *slot : nullptr;
}

std::optional<host::AppHost> WeakApp::lock() const {
  auto core = core_.lock();
  if (!core) return std::nullopt;
  return host::AppHost(std::move(core));
}

}  // namespace parvello

/*
 * Holds engine requests open under a request id until an answer arrives, then completes them all
 * with that one state. An answer given on another thread travels through a posted main-thread job
 * into the same lookup.
 */
#include "src/permission_engine/permission_deferrals.h"

namespace parvello {

void PermissionDeferrals::keep(std::uint64_t id, std::shared_ptr<host::PermissionDeferral> deferral) {
  table_[id].push_back(std::move(deferral));
}

void PermissionDeferrals::complete(std::uint64_t id, host::PermissionState state) {
  auto entry = table_.find(id);
  if (entry == table_.end()) return;
  // The list is moved out and its entry erased before any deferral is called, so a completion that
  // re-enters the table finds no such id.
  auto deferrals = std::move(entry->second);
  table_.erase(entry);
  for (const auto& deferral : deferrals) {
    if (deferral) deferral->complete(state);
  }
}

void complete_permission_deferrals(const host::AppHost& app, std::uint64_t id, host::PermissionState state) {
  if (auto held = app.try_state<PermissionDeferralsState>()) held->table->complete(id, state);
}

void post_permission_completion(const host::AppHost& app, std::uint64_t id, host::PermissionState state) {
  (void)app.post_to_main_thread([app, id, state] { complete_permission_deferrals(app, id, state); });
}

}  // namespace parvello

/*
 * Keeps the per-tab counts in one mutex-guarded map, which the free functions reach through a
 * process-wide instance. The counting and rule writers share one lookup that creates a missing
 * record and may empty the whole map first. Reads copy a record out under the lock, so a later
 * flush or erase cannot touch what a caller holds.
 */
#include "src/velmoray/activity.h"

#include <algorithm>
#include <limits>

#include "platform/url/url.h"

namespace parvello::velmoray {

// Needs `mutex_` held, and the reference is good only while it stays held. The size test precedes
// the lookup, so at 257 records even a write to a listed tab restarts that tab from zero.
VelmorayActivity& VelmorayActivityMap::insert_locked(std::string_view tab_id) {
  if (records_.size() >= kActivityFlushAt) records_.clear();
  auto it = records_.find(tab_id);
  if (it == records_.end()) it = records_.emplace(std::string(tab_id), VelmorayActivity{}).first;
  return it->second;
}

void VelmorayActivityMap::record_blocked_request(std::string_view tab_id, std::string_view request_url) {
  std::lock_guard lock(mutex_);
  VelmorayActivity& record = insert_locked(tab_id);
  // Stays at the maximum instead of wrapping to 0.
  if (record.blocked != std::numeric_limits<std::uint64_t>::max()) ++record.blocked;
  auto parsed = url::parse(request_url);
  // The count has already gone up, so an address that does not parse still counts as blocked.
  if (!parsed || record.domains.size() >= kActivityDomainsKept) return;
  const std::string host(parsed->host());
  if (host.empty()) return;
  if (std::find(record.domains.begin(), record.domains.end(), host) == record.domains.end()) {
    record.domains.push_back(host);
  }
}

void VelmorayActivityMap::set_cosmetic_rules(std::string_view tab_id, std::uint64_t count) {
  std::lock_guard lock(mutex_);
  insert_locked(tab_id).cosmetic_rules = count;
}

void VelmorayActivityMap::clear(std::string_view tab_id) {
  std::lock_guard lock(mutex_);
  if (auto it = records_.find(tab_id); it != records_.end()) records_.erase(it);
}

VelmorayActivity VelmorayActivityMap::snapshot(std::string_view tab_id) const {
  std::lock_guard lock(mutex_);
  auto it = records_.find(tab_id);
  return it == records_.end() ? VelmorayActivity{} : it->second;
}

std::size_t VelmorayActivityMap::size() const {
  std::lock_guard lock(mutex_);
  return records_.size();
}

VelmorayActivityMap& process_activity_map() {
  static VelmorayActivityMap map;
  return map;
}

void record_blocked_request(std::string_view tab_id, std::string_view request_url) {
  process_activity_map().record_blocked_request(tab_id, request_url);
}

void clear_velmoray_activity(std::string_view tab_id) { process_activity_map().clear(tab_id); }

}  // namespace parvello::velmoray

// What the ad blocker did to each tab's current page: blocked requests, the
// first twelve hosts they went to, and the latest cosmetic rule count.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace parvello::velmoray {

struct VelmorayActivity {
  std::vector<std::string> domains;
  std::uint64_t blocked = 0;
  std::uint64_t cosmetic_rules = 0;
  bool operator==(const VelmorayActivity&) const = default;
};

inline constexpr std::size_t kActivityDomainsKept = 12;
// A map of this many records or more is emptied before the next write.
inline constexpr std::size_t kActivityFlushAt = 257;

class VelmorayActivityMap {
 public:
  // Counts one blocked request and notes its host (the URL parser's
  // serialisation) while fewer than twelve are listed.
  void record_blocked_request(std::string_view tab_id, std::string_view request_url);
  void set_cosmetic_rules(std::string_view tab_id, std::uint64_t count);
  void clear(std::string_view tab_id);
  // A copy of the record; an empty record when the tab has none (none is made).
  VelmorayActivity snapshot(std::string_view tab_id) const;
  std::size_t size() const;

 private:
  VelmorayActivity& insert_locked(std::string_view tab_id);
  mutable std::mutex mutex_;
  std::map<std::string, VelmorayActivity, std::less<>> records_;
};

VelmorayActivityMap& process_activity_map();

void record_blocked_request(std::string_view tab_id, std::string_view request_url);
void clear_velmoray_activity(std::string_view tab_id);

}  // namespace parvello::velmoray

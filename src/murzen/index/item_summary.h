// What the vault panel shows of one decrypted item.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace parvello::murzen {

struct ItemSummary {
  std::string id;
  std::string item_type;  // "unknown" when the payload names none
  std::string title;
  std::vector<std::string> urls;
  std::vector<std::string> domains;      // the match domain of each URL that gives one
  std::vector<std::string> hosts;        // the host of each URL that gives one
  std::vector<std::string> field_kinds;  // fields holding a value, in name order
  std::optional<std::string> username;
  std::int64_t revision = 0;
  bool operator==(const ItemSummary&) const = default;
};

}  // namespace parvello::murzen

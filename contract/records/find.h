// What find in page answers and sends in `find-changed`: the bar's state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/json/json.h"

namespace parvello {

// Holds the state of the find bar as one JSON record, with the support level written as a word
// through EnumTexts. The record's name must match the payload record of `find-changed` in
// contract/event_table.h.
enum class FindSupport : std::uint8_t { Supported = 0, Unsupported = 1, Unavailable = 2 };

struct FindStatus {
  // The default is set explicitly because a zero-initialized FindSupport would be Supported.
  FindSupport support = FindSupport::Unsupported;
  std::string query;
  bool case_sensitive = false;
  std::int32_t match_count = 0;
  std::int32_t current_match = 0;
  bool open = false;
  // The keys keep the members' snake_case, unlike Download's camelCase, so the interface reads
  // case_sensitive and match_count as spelled here.
  static constexpr auto json_record() {
    return json::record<FindStatus>("FindStatus", json::required("support", &FindStatus::support),
                                    json::required("query", &FindStatus::query),
                                    json::required("case_sensitive", &FindStatus::case_sensitive),
                                    json::required("match_count", &FindStatus::match_count),
                                    json::required("current_match", &FindStatus::current_match),
                                    json::required("open", &FindStatus::open))
        .objects_only();
  }
};

}  // namespace parvello

template <>
struct parvello::json::EnumTexts<parvello::FindSupport> {
  // Each enumerator needs a pair, as the compiler does not compare this list with the enum.
  static constexpr std::pair<FindSupport, std::string_view> values[] = {
      {FindSupport::Supported, "supported"},
      {FindSupport::Unsupported, "unsupported"},
      {FindSupport::Unavailable, "unavailable"},
  };
};

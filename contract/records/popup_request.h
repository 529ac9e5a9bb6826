// The payload of `popup-requested`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/json/json.h"

namespace parvello {

// The payload of `popup-requested`: keys in sorted order.
struct PopupRequest {
  std::optional<std::uint64_t> predecessor_visit_id;
  std::string url;
  static constexpr auto json_record() {
    return json::record<PopupRequest>("PopupRequest",
                                      json::required("predecessorVisitId", &PopupRequest::predecessor_visit_id),
                                      json::required("url", &PopupRequest::url))
        .objects_only();
  }
};

}  // namespace parvello

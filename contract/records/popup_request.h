// The payload of `popup-requested`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "contract/addresses.h"
#include "platform/json/json.h"

namespace parvello {

// The payload of `popup-requested`: keys in sorted order. `background`: the
// page's gesture asked for the tab behind the current one (a middle-click or
// Ctrl+click on a link).
struct PopupRequest {
  bool background = false;
  std::optional<std::uint64_t> predecessor_visit_id;
  StoredAddress url;
  static constexpr auto json_record() {
    return json::record<PopupRequest>("PopupRequest",
                                      json::field("background", &PopupRequest::background),
                                      json::required("predecessorVisitId", &PopupRequest::predecessor_visit_id),
                                      json::required("url", &PopupRequest::url))
        .objects_only();
  }
};

}  // namespace parvello

// How the previous run ended, as `previous_run` answers it.
#pragma once

#include <optional>
#include <string>

#include "platform/json/json.h"

namespace parvello {

struct PreviousRunAnswer {
  std::string outcome;                 // "clean", "unclean" or "unknown"
  std::optional<std::string> version;  // null when the record gave none
  static constexpr auto json_record() {
    return json::record<PreviousRunAnswer>("PreviousRunAnswer",
                                           json::required("outcome", &PreviousRunAnswer::outcome),
                                           json::required("version", &PreviousRunAnswer::version));
  }
};

}  // namespace parvello

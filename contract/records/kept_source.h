// The page source kept for a Page Source tab: what view_source_for answers.
#pragma once

#include <string>

#include "platform/json/json.h"

namespace parvello {

// The markup captured from the page, and the address it was captured from.
struct KeptSource {
  std::string source;
  std::string from;
  static constexpr auto json_record() {
    return json::record<KeptSource>("KeptSource", json::required("source", &KeptSource::source),
                                    json::required("from", &KeptSource::from))
        .objects_only();
  }
};

}  // namespace parvello

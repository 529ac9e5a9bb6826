// A browser window as its interface sees it: what window_info answers.
#pragma once

#include <string>

#include "contract/json_forms.h"
#include "platform/json/json.h"

namespace parvello {

// The JSON keys are camelCase, so is_private travels as isPrivate; the quoted key, not the
// member's name, is what the interface depends on.
struct WindowInfo {
  std::string kind;
  // Its type admits just these two words, while kind and platform can hold any text.
  forms::Word<"full", "minimal"> chrome;
  bool is_private = false;
  std::string platform;
  static constexpr auto json_record() {
    return json::record<WindowInfo>("WindowInfo", json::required("kind", &WindowInfo::kind),
                                    json::required("chrome", &WindowInfo::chrome),
                                    json::required("isPrivate", &WindowInfo::is_private),
                                    json::required("platform", &WindowInfo::platform))
        .objects_only();
  }
};

}  // namespace parvello

// Records of the answers whose handlers still build their JSON by hand: they
// say what that JSON is, so that the command table can name them and the
// typed client can declare them. tests/contract/answer_views_test.cpp reads each builder's
// real output as its record and writes it back byte for byte, so a builder
// that drifts from its record fails a test. Once a handler answers with a
// record of its own, its view here gives way to that record.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "contract/json_forms.h"
#include "platform/json/records.h"

namespace parvello::answer_views {

using forms::Word;

// {"kind","chrome","isPrivate","platform"}: what window_info answers.
struct WindowInfo {
  std::string kind;
  Word<"full", "minimal"> chrome;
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

}  // namespace parvello::answer_views

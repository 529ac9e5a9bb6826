// The previous run as the interface sees it: what previous_run answers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/json/json.h"

namespace parvello {

enum class RunOutcome : std::uint8_t { Unknown = 0, Clean = 1, Unclean = 2 };

}  // namespace parvello

template <>
struct parvello::json::EnumTexts<parvello::RunOutcome> {
  static constexpr std::pair<parvello::RunOutcome, std::string_view> values[] = {
      {parvello::RunOutcome::Clean, "clean"},
      {parvello::RunOutcome::Unclean, "unclean"},
      {parvello::RunOutcome::Unknown, "unknown"},
  };
};

namespace parvello {

// How the run before this one ended, and the version it ran.
struct PreviousRun {
  RunOutcome outcome = RunOutcome::Unknown;
  std::optional<std::string> version;
  bool operator==(const PreviousRun&) const = default;
  static constexpr auto json_record() {
    return json::record<PreviousRun>("PreviousRun", json::required("outcome", &PreviousRun::outcome),
                                     json::required("version", &PreviousRun::version))
        .objects_only();
  }
};

}  // namespace parvello

#include "src/browser/load_failure.h"

#include <array>

namespace parvello {

namespace {

using Outcome = std::optional<LoadFailure>;  // none: ignored

constexpr std::array<Outcome, 19> kStatusTable = {
    std::nullopt,              // 0 unknown
    LoadFailure::Insecure,     // 1 certificate common name is incorrect
    LoadFailure::Insecure,     // 2 certificate expired
    LoadFailure::Insecure,     // 3 client certificate contains errors
    LoadFailure::Insecure,     // 4 certificate revoked
    LoadFailure::Insecure,     // 5 certificate is invalid
    LoadFailure::Offline,      // 6 server unreachable
    LoadFailure::Offline,      // 7 timeout
    LoadFailure::ServerError,  // 8 invalid server response
    std::nullopt,              // 9 connection aborted
    LoadFailure::Offline,      // 10 connection reset
    LoadFailure::Offline,      // 11 disconnected
    LoadFailure::Offline,      // 12 cannot connect
    LoadFailure::NotFound,     // 13 host name not resolved
    std::nullopt,              // 14 operation cancelled
    LoadFailure::ServerError,  // 15 redirect failed
    std::nullopt,              // 16 unexpected error
    LoadFailure::ServerError,  // 17 authentication required
    LoadFailure::ServerError,  // 18 proxy authentication required
};

}  // namespace

LoadStatusOutcome classify_web_error_status(std::int64_t status) {
  if (status < 0 || status >= static_cast<std::int64_t>(kStatusTable.size())) {
    return load_status::Unclassified{"parvello: unclassified WebView2 navigation status " + std::to_string(status) +
                                     "; the page was left as-is rather than replaced by an error page"};
  }
  if (const Outcome& kind = kStatusTable[static_cast<std::size_t>(status)]) return *kind;
  return load_status::Ignored{};
}

std::optional<LoadStatusOutcome> classify_navigation_completed(std::optional<bool> success,
                                                               std::optional<std::int64_t> status) {
  if (!status) return std::nullopt;
  if (success.value_or(false)) return std::nullopt;
  return classify_web_error_status(*status);
}

}  // namespace parvello

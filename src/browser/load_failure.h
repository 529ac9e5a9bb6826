// What a failed top-level navigation means for the tab.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "platform/host/engine.h"
#include "src/tab_model/tab_target.h"

namespace parvello {

// The kind of a failed load, as a failed tab target carries it.
using LoadFailure = FailureReason;

namespace load_status {
struct Ignored {};                       // the page stays as it is
struct Unclassified { std::string log; };// logged, the page stays
}  // namespace load_status

using LoadStatusOutcome = std::variant<LoadFailure, load_status::Ignored, load_status::Unclassified>;

// The engine's web error status of a failed navigation, mapped by the table
// of error kinds: certificate errors are insecure, unreachable hosts offline,
// unknown names notfound, bad answers servererror, a failure the engine
// names no reason for unknown. A stopped or replaced load, and an error
// status whose page the server sent, keep the page.
LoadStatusOutcome classify_web_error_status(host::WebErrorStatus status);

// The outcome of a completed navigation: nothing for a success (or a status
// that cannot be read), else the classified status. An unreadable success
// flag counts as a failure.
std::optional<LoadStatusOutcome> classify_navigation_completed(std::optional<bool> success,
                                                               std::optional<host::WebErrorStatus> status);

}  // namespace parvello

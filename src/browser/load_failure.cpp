/*
 * Sorts the end of a top-level navigation into a failure to show, a status to ignore or a status
 * to log. classify_navigation_completed filters out successes and absent statuses, then hands the
 * rest to classify_web_error_status, whose switch holds the whole table. Both depend on their
 * arguments alone and keep no state.
 */
#include "src/browser/load_failure.h"

#include <string>
#include <utility>

namespace parvello {

LoadStatusOutcome classify_web_error_status(host::WebErrorStatus status) {
  using S = host::WebErrorStatus;
  // There is no default case: a number that matches no enumerator, such as 19, drops out of the
  // switch and reaches the Unclassified return with that number in its log text.
  switch (status) {
    case S::CertificateCommonNameIsIncorrect:
    case S::CertificateExpired:
    case S::ClientCertificateContainsErrors:
    case S::CertificateRevoked:
    case S::CertificateIsInvalid: return LoadFailure::Insecure;
    case S::ServerUnreachable:
    case S::Timeout:
    case S::ConnectionReset:
    case S::Disconnected:
    case S::CannotConnect: return LoadFailure::Offline;
    case S::HostNameNotResolved: return LoadFailure::NotFound;
    // A load that failed for a reason the engine does not name still gets
    // the browser's failure page, never the engine's own.
    case S::UnexpectedError: return LoadFailure::Unknown;
    case S::InvalidServerResponse:
    case S::RedirectFailed:
    case S::AuthenticationCredentialsRequired:
    case S::ProxyAuthenticationRequired: return LoadFailure::ServerError;
    case S::Unknown:
    case S::ConnectionAborted:
    case S::OperationCanceled: return load_status::Ignored{};
  }
  return load_status::Unclassified{"parvello: unclassified WebView2 navigation status " +
                                   std::to_string(std::to_underlying(status)) +
                                   "; the page was left as-is rather than replaced by an error page"};
}

std::optional<LoadStatusOutcome> classify_navigation_completed(std::optional<bool> success,
                                                               std::optional<host::WebErrorStatus> status) {
  if (!status) return std::nullopt;
  // An absent flag reads as false, so (none, HostNameNotResolved) still gives NotFound.
  if (success.value_or(false)) return std::nullopt;
  return classify_web_error_status(*status);
}

}  // namespace parvello

// The account as account_status answers it, and the payload of
// `corvanta-id-auth-result`, the interface's only news of how a sign-in ended.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/json/json.h"

namespace parvello::corvanta_id {

// Plain records that carry the account and the outcome of a sign-in to the interface as JSON, each
// describing its own JSON shape in a constexpr json_record(). AccountStatus holds an
// AccountProfile in an optional, so the profile's record nests inside the status's, while
// SignInResult stands alone as an event payload. The text passed first to json::record is the name
// that record_names::is_record_named compares, so "SignInResult" must stay equal to the one in
// contract/event_table.h.
struct AccountProfile {
  std::optional<std::string> displayName;
  std::optional<std::string> avatarUrl;
  std::optional<std::string> country;
  // A plain bool, unlike the optionals around it, cannot tell a value nobody set from a real
  // false.
  bool ulmPlus = false;
  bool deactivated = false;
  std::optional<std::string> organizationName;
  std::optional<std::string> organizationLogoUrl;
  std::optional<std::string> role;
  std::optional<std::string> organizationId;
  static constexpr auto json_record() {
    return json::record<AccountProfile>(
        "AccountProfile", json::required("displayName", &AccountProfile::displayName),
        json::required("avatarUrl", &AccountProfile::avatarUrl), json::required("country", &AccountProfile::country),
        json::required("ulmPlus", &AccountProfile::ulmPlus),
        json::required("deactivated", &AccountProfile::deactivated),
        json::required("organizationName", &AccountProfile::organizationName),
        json::required("organizationLogoUrl", &AccountProfile::organizationLogoUrl),
        json::required("role", &AccountProfile::role),
        json::required("organizationId", &AccountProfile::organizationId));
  }
};

// A default-constructed status is signed out, with each optional empty. Nothing here ties signedIn
// to the other members, so the code that fills them must keep them in agreement.
struct AccountStatus {
  bool signedIn = false;
  std::optional<std::string> userId;
  std::optional<std::string> email;
  std::optional<std::uint64_t> expiresAt;
  std::optional<AccountProfile> profile;
  static constexpr auto json_record() {
    return json::record<AccountStatus>("AccountStatus", json::required("signedIn", &AccountStatus::signedIn),
                                       json::required("userId", &AccountStatus::userId),
                                       json::required("email", &AccountStatus::email),
                                       json::required("expiresAt", &AccountStatus::expiresAt),
                                       json::required("profile", &AccountStatus::profile));
  }
};

// Starts as a failure without a message, so code that reports a success has to set the flag
// itself.
struct SignInResult {
  bool success = false;
  std::optional<std::string> message;  // the sentence of a failure
  static constexpr auto json_record() {
    return json::record<SignInResult>("SignInResult", json::required("success", &SignInResult::success),
                                      json::field("message", &SignInResult::message));
  }
};

}  // namespace parvello::corvanta_id

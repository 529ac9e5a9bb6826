// The account status: the stored session with the account's profile from
// the hosted backend. An expired session, or that of a deactivated account,
// is removed here.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "contract/records/corvanta_id.h"
#include "platform/http/http_client.h"
#include "platform/json/json.h"
#include "src/corvanta_id/stored_session.h"

namespace parvello::corvanta_id {

struct ProfileRow {
  std::optional<std::string> display_name;
  std::optional<std::string> avatar_url;
  std::optional<std::string> country;
  std::optional<bool> ulm_plus;
  std::optional<bool> deactivated;
  std::optional<std::string> organization;
  std::optional<std::string> org_role;
  static constexpr auto json_record() {
    return json::record<ProfileRow>("ProfileRow", json::field("display_name", &ProfileRow::display_name),
                                    json::field("avatar_url", &ProfileRow::avatar_url),
                                    json::field("country", &ProfileRow::country),
                                    json::field("ulm_plus", &ProfileRow::ulm_plus),
                                    json::field("deactivated", &ProfileRow::deactivated),
                                    json::field("organization", &ProfileRow::organization),
                                    json::field("org_role", &ProfileRow::org_role))
        .objects_only();
  }
};

struct OrganizationRow {
  std::string name;
  std::optional<std::string> logo_url;
  static constexpr auto json_record() {
    return json::record<OrganizationRow>("OrganizationRow", json::required("name", &OrganizationRow::name),
                                         json::field("logo_url", &OrganizationRow::logo_url))
        .objects_only();
  }
};

// The marker of a profile the backend refused or does not have.
inline constexpr std::string_view kProfileUnavailable = "profile unavailable";

// `<base><path>?id=eq.<id>&select=<columns>&limit=1`; none when it does not parse.
std::optional<std::string> backend_query_url(std::string_view base_url, std::string_view path, std::string_view id,
                                             std::string_view columns);

// One or two GETs to the backend (blocking).
std::expected<AccountProfile, std::string> fetch_account_profile(const IdentityEndpoints& endpoints,
                                                                 const StoredSession& session);

// The whole command's work (blocking): the status or the error sentence.
std::expected<AccountStatus, std::string> account_status(const CredentialBackend& store,
                                                         const IdentityEndpoints& endpoints);

}  // namespace parvello::corvanta_id

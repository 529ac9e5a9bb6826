/*
 * Reports the Corvanta ID account state from the stored session and a profile fetched from the
 * backend. account_status loads the session, clears it if it has expired, and otherwise uses its
 * access token to fetch the profile row and, when that row names an organization, the
 * organization's row. A deactivated account has its session removed and gets the same empty status
 * as no session at all. A lookup that ends in kProfileUnavailable still gives a signed-in status
 * without a profile, while other failures come back as error text.
 */
#include "src/corvanta_id/account_status.h"

#include <chrono>
#include <vector>

#include "platform/url/url.h"

namespace parvello::corvanta_id {

namespace {

// The backend is asked for these columns alone, so a new field in ProfileRow or OrganizationRow
// needs its name added here before it can be filled.
constexpr std::string_view kProfileColumns = "display_name,avatar_url,country,ulm_plus,deactivated,organization,org_role";
constexpr std::string_view kOrganizationColumns = "name,logo_url";

http::Request backend_get(const IdentityEndpoints& endpoints, std::string url, const StoredSession& session) {
  http::Request request;
  request.url = std::move(url);
  request.headers.push_back({"apikey", endpoints.backend_api_key});
  request.headers.push_back(http::bearer_authorization(session.access_token));
  return request;
}

// Either failure is returned as text, so the caller does not report an empty status while the
// session is still stored.
std::expected<void, std::string> remove_deactivated_session(const CredentialBackend& store) {
  auto entry = credstore::Entry::open(store, kCredentialService, kSessionEntry);
  if (!entry) return std::unexpected("The system credential store is unavailable: " + entry.error().description());
  if (auto removed = entry->remove(); !removed) {
    return std::unexpected("Could not sign out the deactivated Corvanta ID: " + removed.error().description());
  }
  return {};
}

}  // namespace

// Builds a query for at most one row by id. With id "42" and columns "name,logo_url" the query is
// "id=eq.42&select=name%2Clogo_url&limit=1". None when base and path together do not parse as an
// address.
std::optional<std::string> backend_query_url(std::string_view base_url, std::string_view path, std::string_view id,
                                             std::string_view columns) {
  auto base = url::parse(std::string(base_url) + std::string(path));
  if (!base) return std::nullopt;
  // Kept in a named string because the pairs hold only views, which must stay valid until the
  // query is serialized.
  const std::string id_filter = "eq." + std::string(id);
  const std::pair<std::string_view, std::string_view> pairs[] = {{"id", id_filter}, {"select", columns}, {"limit", "1"}};
  std::string text = base->href();
  // A fragment or query already in the configured address is cut off, since the new query is
  // appended as plain text and would otherwise land inside it.
  if (auto hash = text.find('#'); hash != std::string::npos) text.resize(hash);
  if (auto question = text.find('?'); question != std::string::npos) text.resize(question);
  return text + "?" + url::serialize_form_urlencoded(pairs);
}

std::expected<AccountProfile, std::string> fetch_account_profile(const IdentityEndpoints& endpoints,
                                                                 const StoredSession& session) {
  http::ClientOptions options;
  options.timeout = std::chrono::seconds(20);
  options.max_body_size = 1u << 20;  // a profile row is a few KiB
  auto client = http::Client::create(options);
  if (!client) return std::unexpected("Could not initialize Corvanta ID profile lookup.");
  auto profile_url = backend_query_url(endpoints.backend_base_url, "/rest/v1/profiles", session.user.id, kProfileColumns);
  if (!profile_url) return std::unexpected("Corvanta ID profile service is not configured.");
  auto answer = client->send(backend_get(endpoints, std::move(*profile_url), session));
  if (!answer) {
    return std::unexpected("Could not load Corvanta ID profile.");
  }
  // An unsuccessful status and, below, an empty result share kProfileUnavailable, the one error
  // account_status tolerates. A failed send or an unreadable body gets its own text and fails the
  // whole status.
  if (!answer->success()) return std::unexpected(std::string(kProfileUnavailable));
  auto rows = json::read<std::vector<ProfileRow>>(answer->body);
  if (!rows) return std::unexpected("Corvanta ID returned an unreadable profile.");
  if (rows->empty()) return std::unexpected(std::string(kProfileUnavailable));
  // The query's limit of 1 makes the last row the only one expected; the empty check above is what
  // makes back() valid.
  const ProfileRow& row = rows->back();
  AccountProfile profile;
  profile.displayName = row.display_name;
  profile.avatarUrl = row.avatar_url;
  profile.country = row.country;
  // A flag that is absent from the row counts as false, so an account is deactivated only when the
  // row says so.
  profile.ulmPlus = row.ulm_plus.value_or(false);
  profile.deactivated = row.deactivated.value_or(false);
  profile.organizationId = row.organization;
  // Without an organization no second request is made, and the role stays unset even if the row
  // carries one.
  if (!row.organization) return profile;
  auto org_url =
      backend_query_url(endpoints.backend_base_url, "/rest/v1/organizations", *row.organization, kOrganizationColumns);
  if (!org_url) return std::unexpected("Corvanta ID organization service is not configured.");
  auto org_answer = client->send(backend_get(endpoints, std::move(*org_url), session));
  if (!org_answer) return std::unexpected("Could not load organization information.");
  if (!org_answer->success()) return std::unexpected(std::string(kProfileUnavailable));
  auto orgs = json::read<std::vector<OrganizationRow>>(org_answer->body);
  if (!orgs) return std::unexpected("Corvanta ID returned unreadable organization information.");
  if (orgs->empty()) return std::unexpected("Corvanta ID organization was not found.");
  profile.organizationName = orgs->back().name;
  profile.organizationLogoUrl = orgs->back().logo_url;
  profile.role = row.org_role;
  return profile;
}

std::expected<AccountStatus, std::string> account_status(const CredentialBackend& store,
                                                         const IdentityEndpoints& endpoints) {
  auto loaded = load_stored_session(store);
  if (!loaded) return std::unexpected(loaded.error());
  if (!*loaded) return AccountStatus{};
  const StoredSession& session = **loaded;
  auto now = unix_time_seconds();
  if (!now) return std::unexpected(now.error());
  // The expiry second itself already counts as expired: a session with expires_at 1000 is cleared
  // when the clock reads 1000. This happens before any request, so an expired token is not sent.
  if (*now >= session.expires_at) {
    if (auto cleared = clear_expired_session(store); !cleared) return std::unexpected(cleared.error());
    return AccountStatus{};
  }
  // Filled from the session alone, so it can be returned as it stands when the profile is
  // unavailable.
  AccountStatus status{true, session.user.id, session.user.email, session.expires_at, std::nullopt};
  auto profile = fetch_account_profile(endpoints, session);
  if (profile) {
    if (profile->deactivated) {
      if (auto removed = remove_deactivated_session(store); !removed) return std::unexpected(removed.error());
      return AccountStatus{};
    }
    status.profile = std::move(*profile);
    return status;
  }
  // The error is told apart by its text, so fetch_account_profile must keep returning this same
  // constant for the tolerated cases.
  if (profile.error() == kProfileUnavailable) return status;
  return std::unexpected(profile.error());
}

}  // namespace parvello::corvanta_id

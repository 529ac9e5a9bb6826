// The pending sign-in: the PKCE verifier and the state of one sign-in in
// progress, kept in the credential store until its callback arrives.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/json/json.h"
#include "src/corvanta_id/identity_settings.h"

namespace parvello::corvanta_id {

struct PendingLogin {
  std::string verifier;
  std::string state;
  std::uint64_t started_at = 0;  // Unix seconds
  bool operator==(const PendingLogin&) const = default;
  static constexpr auto json_record() {
    return json::record<PendingLogin>("PendingLogin", json::required("verifier", &PendingLogin::verifier),
                                      json::required("state", &PendingLogin::state),
                                      json::required("started_at", &PendingLogin::started_at))
        .objects_only();
  }
};

inline constexpr std::uint64_t PENDING_LOGIN_MAX_AGE_SECS = 600;
inline constexpr std::size_t kPkceRandomBytes = 32;

// base64url without padding of 32 random bytes: 43 characters.
std::string pkce_text(std::span<const std::uint8_t, kPkceRandomBytes> random);
// S256: base64url without padding of SHA-256 over the verifier's bytes.
std::string code_challenge(std::string_view verifier);
// `<origin>/auth/connect/login?client_id=…&redirect_uri=…&code_challenge=…&
// code_challenge_method=S256&state=…&response_type=code`; none when the
// origin does not parse.
std::optional<std::string> authorize_url(std::string_view identity_origin, std::string_view challenge,
                                         std::string_view state);

// Every operation on the entry holds PENDING_LOGIN_LOCK for its store work.
std::expected<void, std::string> store_pending_login(const CredentialBackend& store, const std::string& json_text);
std::expected<void, std::string> clear_pending_login(const CredentialBackend& store);

struct ConsumeRequest {
  std::string state;  // empty when the callback has none
  bool has_error = false;
};
// Checks a callback against the entry. `now` is none for a clock before
// 1970, which expires every entry. The entry is deleted when expired, and
// when the state matches on a callback without "error".
std::expected<PendingLogin, std::string> consume_pending_login(const CredentialBackend& store,
                                                               const ConsumeRequest& request,
                                                               std::optional<std::uint64_t> now);

// Equal texts, in time that depends only on their length. Empty never matches.
bool states_match(std::string_view expected, std::string_view given) noexcept;

}  // namespace parvello::corvanta_id

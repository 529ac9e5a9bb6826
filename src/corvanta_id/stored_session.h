// The signed-in session: one credential-store entry holding a StoredSession
// as compact JSON. Nothing of it is cached; every call reads the store.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "platform/json/json.h"
#include "src/corvanta_id/identity_settings.h"

namespace parvello::corvanta_id {

struct CorvantaIdUser {
  std::string id;
  std::optional<std::string> email;  // absent and null both mean none
  bool operator==(const CorvantaIdUser&) const = default;
  static constexpr auto json_record() {
    return json::record<CorvantaIdUser>("CorvantaIdUser", json::required("id", &CorvantaIdUser::id),
                                        json::field("email", &CorvantaIdUser::email))
        .objects_only();
  }
};

struct StoredSession {
  std::string access_token;
  std::string refresh_token;
  std::uint64_t expires_at = 0;  // Unix seconds
  CorvantaIdUser user;
  bool operator==(const StoredSession&) const = default;
  static constexpr auto json_record() {
    return json::record<StoredSession>("StoredSession", json::required("access_token", &StoredSession::access_token),
                                       json::required("refresh_token", &StoredSession::refresh_token),
                                       json::required("expires_at", &StoredSession::expires_at),
                                       json::required("user", &StoredSession::user))
        .objects_only();
  }
};

// The unexpired session as the vault sees it: no refresh token, no expiry.
struct CurrentSession {
  std::string access_token;
  std::string user_id;
  std::optional<std::string> email;
};

inline constexpr const char* kClockUnavailable = "System clock is not available.";

// The wall clock in whole Unix seconds; an error before 1970.
std::expected<std::uint64_t, std::string> unix_time_seconds();

// Replaces the entry whole. A text over the store's limit is refused and the
// entry keeps what it held.
std::expected<void, std::string> save_session_entry(const CredentialBackend& store, const StoredSession& session);
// None when nobody is signed in. An unreadable entry is an error and stays.
std::expected<std::optional<StoredSession>, std::string> load_stored_session(const CredentialBackend& store);
// None when signed out or expired; an expired entry stays in the store.
std::expected<std::optional<CurrentSession>, std::string> current_session(const CredentialBackend& store);
std::expected<std::optional<CurrentSession>, std::string> current_session(const host::AppHost& app);
std::expected<void, std::string> clear_expired_session(const CredentialBackend& store);

// Sign-out and a late token exchange: every sign-out moves the generation
// on, and an exchange saves only when the generation it read at its start is
// still current, checked under the lock the sign-out holds around its delete.
std::uint64_t sign_out_generation();
// Saves as save_session_entry, unless a sign-out began since `generation`
// was read; then nothing is written and the answer is the dropped-save text.
std::expected<void, std::string> save_session_unless_signed_out(const CredentialBackend& store,
                                                                 const StoredSession& session,
                                                                 std::uint64_t generation);
// The sign-out: the session entry, then (only once that is gone) the pending
// sign-in.
std::expected<void, std::string> delete_session_entry(const CredentialBackend& store);

}  // namespace parvello::corvanta_id

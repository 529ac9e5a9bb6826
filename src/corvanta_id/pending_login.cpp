/*
 * Builds the values of a PKCE sign-in and keeps its one pending entry in the credential store. A
 * sign-in starts with random texts, whose hash and state go into the authorize URL, while the
 * verifier is stored as JSON. When the callback arrives, consume_pending_login checks age and
 * state and hands the verifier back. Store, clear and consume share one lock, so their steps on
 * the entry never interleave within the process.
 */
#include "src/corvanta_id/pending_login.h"

#include <limits>
#include <mutex>
#include <utility>

#include "platform/crypto/encoding.h"
#include "platform/crypto/hash.h"
#include "platform/url/url.h"

namespace parvello::corvanta_id {

namespace {

// Not recursive: the public functions take it themselves, so none of them may call another while
// holding it. open_pending_entry takes no lock and can be called under it.
std::mutex PENDING_LOGIN_LOCK;

constexpr const char* kExpired = "This sign-in request has expired. Please try again.";

// The service and entry names are fixed, so there is one slot and at most one sign-in can be
// pending.
std::expected<credstore::Entry, std::string> open_pending_entry(const CredentialBackend& store) {
  auto entry = credstore::Entry::open(store, kCredentialService, kPendingLoginEntry);
  if (!entry) return std::unexpected("The system credential store is unavailable: " + entry.error().description());
  return std::move(*entry);
}

}  // namespace

std::string pkce_text(std::span<const std::uint8_t, kPkceRandomBytes> random) {
  return crypto::base64url_encode(random);
}

// Hashes the verifier's characters as they stand, not the 32 bytes they encode. The 43 characters
// give a 32-byte digest, which again encodes to 43 characters.
std::string code_challenge(std::string_view verifier) {
  const auto digest = crypto::sha256(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(verifier.data()), verifier.size()));
  return crypto::base64url_encode(digest);
}

std::optional<std::string> authorize_url(std::string_view identity_origin, std::string_view challenge,
                                         std::string_view state) {
  auto base = url::parse(std::string(identity_origin) + "/auth/connect/login");
  if (!base) return std::nullopt;
  const std::pair<std::string_view, std::string_view> pairs[] = {
      {"client_id", kIdentityClientId},
      {"redirect_uri", kRedirectUri},
      {"code_challenge", challenge},
      {"code_challenge_method", "S256"},
      {"state", state},
      {"response_type", "code"},
  };
  // Any fragment or query from the configured origin is cut off, so the "?" added below is the
  // only one. For a plain origin both searches find nothing.
  std::string text = base->href();
  if (auto hash = text.find('#'); hash != std::string::npos) text.resize(hash);
  if (auto question = text.find('?'); question != std::string::npos) text.resize(question);
  // Form encoding escapes the values, so the redirect address goes out as
  // parvello%3A%2F%2Fauth%2Fcallback.
  return text + "?" + url::serialize_form_urlencoded(pairs);
}

std::expected<void, std::string> store_pending_login(const CredentialBackend& store, const std::string& json_text) {
  // Under the lock, so a consume that read an older entry cannot delete this one.
  std::lock_guard lock(PENDING_LOGIN_LOCK);
  auto entry = open_pending_entry(store);
  if (!entry) return std::unexpected(entry.error());
  if (auto written = entry->write(json_text); !written) {
    return std::unexpected("Could not securely prepare sign-in: " + written.error().description());
  }
  return {};
}

std::expected<void, std::string> clear_pending_login(const CredentialBackend& store) {
  std::lock_guard lock(PENDING_LOGIN_LOCK);
  auto entry = open_pending_entry(store);
  if (!entry) return std::unexpected(entry.error());
  if (auto removed = entry->remove(); !removed) {
    return std::unexpected("Could not clear secure sign-in state: " + removed.error().description());
  }
  return {};
}

bool states_match(std::string_view expected, std::string_view given) noexcept {
  // An empty state is refused first; otherwise an entry with an empty state would match a callback
  // that has none.
  if (given.empty() || expected.size() != given.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    unsigned char pair = static_cast<unsigned char>(expected[i]) ^ static_cast<unsigned char>(given[i]);
    // The barrier keeps the compiler from turning the loop into an early exit.
    asm volatile("" : "+r"(pair));
    // Differences are collected with OR, so a later equal pair cannot undo an earlier mismatch.
    // For "ab" against "bb" the first pair gives 0x61 ^ 0x62 = 0x03, the second 0, and the result
    // stays 0x03.
    difference = static_cast<unsigned char>(difference | pair);
  }
  return difference == 0;
}

std::expected<PendingLogin, std::string> consume_pending_login(const CredentialBackend& store,
                                                               const ConsumeRequest& request,
                                                               std::optional<std::uint64_t> now) {
  // A missing time becomes the largest value, which makes the age of an ordinary entry far greater
  // than the limit.
  const std::uint64_t clock = now.value_or(std::numeric_limits<std::uint64_t>::max());
  // Held from the read to the removal, so two callbacks with the same state cannot both take the
  // verifier.
  std::lock_guard lock(PENDING_LOGIN_LOCK);
  auto entry = open_pending_entry(store);
  if (!entry) return std::unexpected(entry.error());
  auto text = entry->read();
  if (!text) return std::unexpected("Could not read secure sign-in state: " + text.error().description());
  if (!*text) return std::unexpected(kExpired);
  auto pending = json::read<PendingLogin>(**text);
  if (!pending) return std::unexpected("The pending sign-in state is unreadable. Please start again.");
  // An entry from the future, after the clock was set back, gets age 0 instead of an unsigned
  // wrap-around. Started at 1000, it is still accepted at 1600 (age 600) and expired at 1601.
  const std::uint64_t age = clock > pending->started_at ? clock - pending->started_at : 0;
  if (age > PENDING_LOGIN_MAX_AGE_SECS) {
    if (auto removed = entry->remove(); !removed) {
      return std::unexpected("Could not clear expired sign-in state: " + removed.error().description());
    }
    return std::unexpected(kExpired);
  }
  // A wrong state leaves the entry in place, so a stray callback cannot end the sign-in that is
  // really in progress.
  if (!states_match(pending->state, request.state)) {
    return std::unexpected("Corvanta ID returned an invalid sign-in response. Please start again.");
  }
  // The removal comes before the return: if it fails, the verifier is not handed out, which keeps
  // an entry to a single use. A callback with an error gets the pending data too, but its entry
  // stays stored.
  if (!request.has_error) {
    if (auto removed = entry->remove(); !removed) {
      return std::unexpected("Could not consume secure sign-in state: " + removed.error().description());
    }
  }
  return std::move(*pending);
}

}  // namespace parvello::corvanta_id

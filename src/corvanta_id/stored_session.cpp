/*
 * Reads, writes and removes the one credential-store entry that holds the signed-in session, and
 * turns each failure into a sentence for the user. The operations open the entry anew through one
 * helper, so they share no handle. Loading tells failure, no session and a session apart;
 * current_session then narrows a loaded session by the wall clock. Sign-out and the guarded save
 * share a process-wide mutex and a generation counter, and a caller has to read the generation
 * before its exchange begins and hand it back when it saves.
 */
#include "src/corvanta_id/stored_session.h"

#include <atomic>
#include <mutex>

#include "platform/clock/clock.h"
#include "src/corvanta_id/pending_login.h"

namespace parvello::corvanta_id {

namespace {

// A function-local static is built on first use, and the language makes that first use
// thread-safe.
std::mutex& sign_out_lock() {
  static std::mutex lock;
  return lock;
}
// Moved on only under sign_out_lock, yet atomic because sign_out_generation reads it without the
// lock.
std::atomic<std::uint64_t> g_sign_out_generation{0};

std::expected<credstore::Entry, std::string> open_session_entry(const CredentialBackend& store) {
  auto entry = credstore::Entry::open(store, kCredentialService, kSessionEntry);
  if (!entry) return std::unexpected("The system credential store is unavailable: " + entry.error().description());
  return std::move(*entry);
}

}  // namespace

// The sign is checked first because the unsigned result has no value for a time before 1970.
std::expected<std::uint64_t, std::string> unix_time_seconds() {
  if (clock::wall_clock_before_1970()) return std::unexpected(kClockUnavailable);
  return clock::now_unix_secs();
}

std::expected<void, std::string> save_session_entry(const CredentialBackend& store, const StoredSession& session) {
  const std::string text = json::write(session);
  auto entry = open_session_entry(store);
  if (!entry) return std::unexpected(entry.error());
  if (auto written = entry->write(text); !written) {
    return std::unexpected("Could not save the Corvanta ID session to the system credential store: " +
                           written.error().description());
  }
  return {};
}

std::expected<std::optional<StoredSession>, std::string> load_stored_session(const CredentialBackend& store) {
  auto entry = open_session_entry(store);
  if (!entry) return std::unexpected(entry.error());
  auto text = entry->read();
  if (!text) {
    return std::unexpected("Could not read the Corvanta ID session from the system credential store: " +
                           text.error().description());
  }
  // The read worked but found no entry, so this is a successful empty answer and not an error.
  if (!*text) return std::optional<StoredSession>();
  auto session = json::read<StoredSession>(**text);
  if (!session) return std::unexpected("The Corvanta ID session in the system credential store is unreadable. Sign in again.");
  return std::optional<StoredSession>(std::move(*session));
}

std::expected<std::optional<CurrentSession>, std::string> current_session(const CredentialBackend& store) {
  auto loaded = load_stored_session(store);
  if (!loaded) return std::unexpected(loaded.error());
  // Answered before the clock is read, so a signed-out user gets no clock error.
  if (!*loaded) return std::optional<CurrentSession>();
  auto now = unix_time_seconds();
  if (!now) return std::unexpected(now.error());
  const StoredSession& session = **loaded;
  // The expiry second itself is already too late: with expires_at 2000, 1999 gives a session and
  // 2000 gives none.
  if (*now >= session.expires_at) return std::optional<CurrentSession>();
  return std::optional<CurrentSession>(CurrentSession{session.access_token, session.user.id, session.user.email});
}

std::expected<std::optional<CurrentSession>, std::string> current_session(const host::AppHost& app) {
  return current_session(credential_backend(app));
}

std::expected<void, std::string> clear_expired_session(const CredentialBackend& store) {
  auto entry = open_session_entry(store);
  if (!entry) return std::unexpected(entry.error());
  if (auto removed = entry->remove(); !removed) {
    return std::unexpected("Could not clear the expired Corvanta ID session: " + removed.error().description());
  }
  return {};
}

std::uint64_t sign_out_generation() { return g_sign_out_generation.load(); }

std::expected<void, std::string> save_session_unless_signed_out(const CredentialBackend& store,
                                                                 const StoredSession& session,
                                                                 std::uint64_t generation) {
  // Held across both the comparison and the write. Otherwise a sign-out could run between them,
  // and the write would bring back the session it had just deleted.
  std::lock_guard lock(sign_out_lock());
  if (g_sign_out_generation.load() != generation) {
    return std::unexpected("Corvanta ID could not complete sign-in. Please try again.");
  }
  return save_session_entry(store, session);
}

std::expected<void, std::string> delete_session_entry(const CredentialBackend& store) {
  {
    std::lock_guard lock(sign_out_lock());
    // An exchange that started before this sign-out no longer saves.
    g_sign_out_generation.fetch_add(1);
    // The generation has already moved, so a failure from here on still bars exchanges that began
    // earlier from saving.
    auto entry = open_session_entry(store);
    if (!entry) return std::unexpected(entry.error());
    if (auto removed = entry->remove(); !removed) {
      return std::unexpected("Could not remove the Corvanta ID session from the system credential store: " +
                             removed.error().description());
    }
  }
  // The lock is released by now, and the session is gone. A failure here is still an error, but
  // its text says that the sign-out itself took place.
  if (auto cleared = clear_pending_login(store); !cleared) {
    return std::unexpected("Signed out, but could not clear pending sign-in state: " + cleared.error());
  }
  return {};
}

}  // namespace parvello::corvanta_id

/*
 * Creates this device's key pair, registers the public half on the backend, keeps the private half
 * in the credential store and publishes a pairing code in the vault state. Enrollment goes in a
 * fixed order: insert the row, write the entry, read it back, then update the state. A refused
 * insert therefore leaves the store untouched. Begin and restart share one mutex and the same
 * inner function; restart first drops the old entry and code. Texts that hold the private key are
 * overwritten as soon as they have been used.
 */
#include "src/murzen/commands/device_key.h"

#include <array>
#include <mutex>

#include "platform/crypto/encoding.h"
#include "src/corvanta_id/stored_session.h"
#include "src/murzen/commands/vault_crypto.h"
#include "src/murzen/repository/bytea.h"
#include "src/murzen/repository/vault_client.h"

namespace parvello::murzen {

namespace {

constexpr const char* kStoreUnavailable = "the system credential store is unavailable";
constexpr const char* kKeyUnreadableFromStore = "the device key could not be read from the system credential store";
constexpr const char* kKeyNotRemoved = "the device key could not be removed from the system credential store";
constexpr const char* kKeyNotPrepared = "the device key could not be prepared";
constexpr const char* kKeyNotSaved = "the device key could not be saved";

// Enrollment and restart, one at a time.
std::mutex& enrollment_mutex() {
  // One mutex for the whole process, whatever user or state is passed; as a function-local static
  // it is created on first use, even if two threads arrive together.
  static std::mutex m;
  return m;
}

VaultError malformed(const char* detail) { return VaultError::malformed(detail); }

// The overwrite has to come before clear(), which only sets the length to zero and would leave the
// characters in the buffer.
void wipe(std::string& text) {
  crypto::secure_wipe(text.data(), text.size());
  text.clear();
}

// The registered row: keys in byte order of their names.
std::string device_row_json(const std::string& id, const std::string& label, const crypto::P256PublicKey& pub,
                            const std::string& user_id) {
  json::Writer w(false);
  w.begin_object();
  w.key("id");
  w.write_string(id);
  w.key("name");
  w.write_string(label);
  w.key("platform");
  w.write_string(kDevicePlatform);
  w.key("public_key");
  w.write_string(encode_bytea(pub));
  w.key("status");
  w.write_string("pending");
  w.key("user_id");
  w.write_string(user_id);
  w.end_object();
  return w.take();
}

// The caller must hold enrollment_mutex(). A signed-out user gets a snapshot, not an error, and no
// key is generated.
std::expected<VaultSnapshot, std::string> enroll_locked(const VaultEnvironment& env, VaultState& state,
                                                        crypto::RandomSource& random) {
  auto session = corvanta_id::current_session(env.store);
  if (!session) return std::unexpected(session.error());
  if (!*session) {
    set_vault_status(state, VaultStatus::SignedOut);
    return vault_snapshot_state(state);
  }
  // Refers into `session`, which therefore has to live until the end of the function.
  const corvanta_id::CurrentSession& current = **session;
  auto client = vault_client(env.backend_base_url, env.backend_api_key, current.access_token, current.user_id);
  if (!client) return std::unexpected(client.error().display());
  auto secret = crypto::P256SecretKey::generate(random);
  if (!secret) return std::unexpected(VaultError::random_unavailable().display());
  const std::string device_id = new_uuid_v4(random);
  const std::string label = device_label();
  auto url = table_url(*client, "murzen_devices");
  if (!url) return std::unexpected(url.error().display());
  // Goes before the credential store write: if the backend refuses the row, the function returns
  // here and no entry is left for a device that was not registered.
  auto inserted = insert_row(*client, *url, device_row_json(device_id, label, secret->public_key(), current.user_id));
  if (!inserted) return std::unexpected(inserted.error().display());

  std::string private_key = crypto::base64_encode(secret->bytes());
  json::Writer w(false);
  w.begin_object();
  w.key("device_id");
  w.write_string(device_id);
  w.key("private_key");
  w.write_string(private_key);
  w.key("label");
  w.write_string(label);
  w.end_object();
  // The writer has its own copy by now, so this one can go. The finished text below is wiped in
  // turn, both when the store cannot be opened and after the write.
  wipe(private_key);
  std::string entry_text = w.take();
  auto entry = credstore::Entry::open(env.store, kDeviceKeyService, current.user_id);
  if (!entry) {
    wipe(entry_text);
    return std::unexpected(malformed(kStoreUnavailable).display());
  }
  auto written = entry->write(entry_text);
  // Wiped before the result is looked at, so that a failed write does not leave the key text
  // behind.
  wipe(entry_text);
  if (!written) return std::unexpected(malformed(kKeyNotSaved).display());

  // Reads the entry back instead of using `secret`, so the code shown comes from the key that a
  // later load will find. An entry that is absent right after the write is an error here.
  auto loaded = load_device_key(env.store, current.user_id);
  if (!loaded) return std::unexpected(loaded.error().display());
  if (!*loaded) return std::unexpected(std::string(kKeyNotReadBack));
  const std::string code = pairing_code((*loaded)->public_key);
  // The state is changed only from here on, so a failed insert, write or read-back leaves the
  // status, code, email and label as they were.
  set_vault_pairing_code(state, code);
  set_vault_status(state, VaultStatus::NotEnrolled);
  set_vault_email(state, current.email);
  set_vault_device_label(state, label);
  return vault_snapshot_state(state);
}

}  // namespace

// Three outcomes: an error when the store or the entry's text is unusable, an empty optional when
// this user has no entry, and otherwise the key.
std::expected<std::optional<DeviceKey>, VaultError> load_device_key(const CredentialStore& store,
                                                                    const std::string& user_id) {
  auto entry = credstore::Entry::open(store, kDeviceKeyService, user_id);
  if (!entry) return std::unexpected(malformed(kStoreUnavailable));
  auto text = entry->read();
  if (!text) return std::unexpected(malformed(kKeyUnreadableFromStore));
  if (!*text) return std::nullopt;
  auto key = device_key_from_entry_text(**text);
  // Comes before the check of `key`, so the text is wiped even if it could not be understood.
  wipe(**text);
  if (!key) return std::unexpected(std::move(key.error()));
  return std::optional<DeviceKey>(std::move(*key));
}

std::expected<void, VaultError> forget_device_key(const CredentialStore& store, const std::string& user_id) {
  auto entry = credstore::Entry::open(store, kDeviceKeyService, user_id);
  if (!entry) return std::unexpected(malformed(kStoreUnavailable));
  if (!entry->remove()) return std::unexpected(malformed(kKeyNotRemoved));
  return {};
}

std::expected<VaultSnapshot, std::string> begin_device_enrollment(const VaultEnvironment& env, VaultState& state,
                                                                  crypto::RandomSource& random) {
  std::lock_guard<std::mutex> one_at_a_time(enrollment_mutex());
  return enroll_locked(env, state, random);
}

std::expected<VaultSnapshot, std::string> restart_device_enrollment(const VaultEnvironment& env,
                                                                    VaultState& state,
                                                                    crypto::RandomSource& random) {
  std::lock_guard<std::mutex> one_at_a_time(enrollment_mutex());
  auto session = corvanta_id::current_session(env.store);
  if (!session) return std::unexpected(session.error());
  // Without a session there is no user id to find the entry by, so no key is forgotten and the
  // pairing code stays as it was.
  if (!*session) {
    set_vault_status(state, VaultStatus::SignedOut);
    return vault_snapshot_state(state);
  }
  (void)forget_device_key(env.store, (*session)->user_id);
  // Cleared before the new attempt: if that fails, the state no longer shows the code of the
  // earlier key.
  set_vault_pairing_code(state, std::nullopt);
  // Calls the inner function and not begin_device_enrollment, which would lock the same
  // non-recursive mutex again on this thread.
  return enroll_locked(env, state, random);
}

}  // namespace parvello::murzen

/*
 * Carries out the vault commands that need the session, the device key store and the backend.
 * Unlocking follows a chain: the device's secret opens the access key, that opens the vault key,
 * and with it the items are decrypted. Requests are made without holding the state's lock, and
 * results are written under it afterwards, so a command that waited must check the state again
 * before relying on it. Ordinary situations such as no session, no vault or no enrolled device
 * come back as a status inside a successful snapshot, while failed steps mostly come back as error
 * text.
 */
#include "src/murzen/commands/vault_unlock.h"

#include "src/murzen/commands/decrypt_items.h"
#include "src/murzen/commands/device_key.h"
#include "src/murzen/commands/vault_crypto.h"
#include "src/murzen/repository/bytea.h"
#include "src/murzen/repository/device_row.h"
#include "src/murzen/repository/vault_client.h"
#include "src/murzen/repository/vault_rows.h"

namespace parvello::murzen {

namespace {

std::unexpected<std::string> fail(const VaultError& error) { return std::unexpected(error.display()); }

// Takes the lock twice, once to store and once to read, so another thread may change the state in
// between.
VaultAnswer report_status(VaultState& state, VaultStatus status) {
  set_vault_status(state, status);
  return vault_snapshot_state(state);
}

std::vector<EncryptedItem> decode_records(std::vector<ItemRecord> records) {
  std::vector<EncryptedItem> items;
  items.reserve(records.size());
  for (auto& record : records) {
    // A record that does not decode is dropped without counting.
    if (auto item = decode_item_record(std::move(record))) items.push_back(std::move(*item));
  }
  return items;
}

std::expected<VaultClient, VaultError> client_for(const VaultEnvironment& env,
                                                  const corvanta_id::CurrentSession& session) {
  return vault_client(env.backend_base_url, env.backend_api_key, session.access_token, session.user_id);
}

}  // namespace

// Collects and decrypts everything in local variables first. A failure on the way returns before
// the state is touched, so a vault that was already open stays as it was.
VaultAnswer unlock_vault(const VaultEnvironment& env, const corvanta_id::CurrentSession& session, VaultState& state) {
  auto client = client_for(env, session);
  if (!client) return fail(client.error());
  auto vault_row = fetch_personal_vault(*client);
  if (!vault_row) return fail(vault_row.error());
  // The lookup answers in two layers: a failure was handled above, and an empty result means there
  // simply is no vault.
  if (!*vault_row) return report_status(state, VaultStatus::NoVault);
  auto device_key = load_device_key(env.store, session.user_id);
  if (!device_key) return fail(device_key.error());
  if (!*device_key) return report_status(state, VaultStatus::NotEnrolled);
  // Refers into device_key, which therefore has to stay alive and unmoved until the end of the
  // function.
  const DeviceKey& key = **device_key;
  auto row = fetch_device_row(*client, key.device_id);
  if (!row) return fail(row.error());
  // A row that is still pending gives the same NotEnrolled as a missing one; vault_poll_enrollment
  // tells the two apart.
  if (!*row || (*row)->status != "active") return report_status(state, VaultStatus::NotEnrolled);
  // The device is active but its row has no wrapped access key, so there is nothing to open yet.
  // This gets its own message instead of a status.
  if (!(*row)->wrapped_ak) return std::unexpected(std::string(kNoKeyYet));
  auto wrapped_ak = decode_bytea(*(*row)->wrapped_ak);
  if (!wrapped_ak) return fail(wrapped_ak.error());
  // First link of the chain: the device's own secret opens the access key. The device id goes into
  // the call as well, so it must be the id the row was fetched with.
  auto access_key = unwrap_device_access_key(*wrapped_ak, key.secret, as_bytes(device_access_key_ad(key.device_id)));
  if (!access_key) return fail(access_key.error());
  auto wrapped_vault_key = decode_bytea((*vault_row)->wrapped_vault_key);
  if (!wrapped_vault_key) return fail(wrapped_vault_key.error());
  auto records = fetch_items(*client, (*vault_row)->id);
  if (!records) return fail(records.error());
  std::vector<EncryptedItem> items = decode_records(std::move(*records));
  // Second link: the access key opens the vault key, with the vault's id as further input.
  auto opened = open_sealed(access_key->span(), *wrapped_vault_key, as_bytes(vault_key_ad((*vault_row)->id)));
  if (!opened) return fail(opened.error());
  auto vault_key = key_from_bytes(std::move(*opened));
  if (!vault_key) return fail(vault_key.error());

  // Built outside the lock, so decrypting many items does not block other users of the state.
  std::optional<UnlockedVault> fresh(std::in_place);
  fresh->vault_id = (*vault_row)->id;
  fresh->auto_lock = kUnlockAutoLock;
  // Taken before the items are decrypted, so the time spent on that already counts towards the 300
  // s.
  fresh->last_activity = clock::monotonic_now();
  fresh->access_key = *access_key;
  fresh->vault_key = *vault_key;
  // Gets no key as an argument, only the vault, so vault_key has to be filled in before this call.
  decrypt_items(*fresh, items);

  // One hold for the whole change, so no snapshot can show the new vault with the old email,
  // status or error.
  state.with_lock([&](VaultData& data) {
    data.auto_lock = kUnlockAutoLock;
    // Has to come before the assignment: only this wipes the keys of an earlier vault explicitly
    // and calls the drop observer.
    drop_unlocked_vault(data.unlocked_vault);
    data.unlocked_vault = std::move(fresh);
    // Moved only now, after decrypt_items has read them; a later reveal needs the sealed records.
    data.item_records = std::move(items);
    data.email = session.email;
    data.device_label = (*row)->name;
    data.pending_pairing_code.reset();
    data.status = VaultStatus::Unlocked;
    data.error.reset();
  });
  // The moved-from optional still holds an empty vault: release it as well.
  drop_unlocked_vault(fresh);
  return vault_snapshot_state(state);
}

VaultAnswer vault_unlock(const VaultEnvironment& env, VaultState& state) {
  auto session = corvanta_id::current_session(env.store);
  if (!session) return std::unexpected(session.error());
  if (!*session) return report_status(state, VaultStatus::SignedOut);
  return unlock_vault(env, **session, state);
}

// Fetches the items again for a vault that is already open, using the keys it holds. The function
// itself does not renew the last activity, so syncing in the background does not keep a vault
// open.
VaultAnswer vault_sync(const VaultEnvironment& env, VaultState& state) {
  // A locked vault gets its snapshot straight away, without a request.
  if (!vault_is_unlocked(state)) return vault_snapshot_state(state);
  auto session = corvanta_id::current_session(env.store);
  if (!session) return std::unexpected(session.error());
  if (!*session) return report_status(state, VaultStatus::SignedOut);
  auto client = client_for(env, **session);
  if (!client) return fail(client.error());
  auto vault_row = fetch_personal_vault(*client);
  if (!vault_row) return fail(vault_row.error());
  if (!*vault_row) return report_status(state, VaultStatus::NoVault);
  auto records = fetch_items(*client, (*vault_row)->id);
  if (!records) return fail(records.error());
  std::vector<EncryptedItem> items = decode_records(std::move(*records));
  // Decryption runs under the lock here, unlike in unlock_vault, because it works directly on the
  // held vault.
  const bool synced = state.with_lock([&](VaultData& data) {
    // The lock was free during the requests, so the vault may have been locked since the first
    // check. The fetched items are then discarded and the caller gets an error.
    if (!data.unlocked_vault) return false;
    // Emptied before decrypting, so keys of items that are gone from the backend do not stay
    // behind.
    data.unlocked_vault->item_keys.clear();  // each key wipes itself
    decrypt_items(*data.unlocked_vault, items);
    data.item_records = std::move(items);
    return true;
  });
  if (!synced) return fail(VaultError::malformed(vault_text::kVaultLocked));
  // Applies the auto-lock, so if the period ran out during the requests the answer is Locked in
  // spite of the sync.
  return vault_snapshot_state(state);
}

// Asks how this device's enrollment stands and, once it is active, goes straight on to unlock.
VaultAnswer vault_poll_enrollment(const VaultEnvironment& env, VaultState& state) {
  auto session = corvanta_id::current_session(env.store);
  if (!session) return std::unexpected(session.error());
  if (!*session) return report_status(state, VaultStatus::SignedOut);
  const corvanta_id::CurrentSession& current = **session;
  auto device_key = load_device_key(env.store, current.user_id);
  if (!device_key) return fail(device_key.error());
  // No key means no enrollment to ask about, so the stored status is left alone, whereas
  // unlock_vault would set NotEnrolled.
  if (!*device_key) return vault_snapshot_state(state);
  auto client = client_for(env, current);
  if (!client) return fail(client.error());
  auto row = fetch_device_row(*client, (*device_key)->device_id);
  if (!row) return fail(row.error());
  if (*row && (*row)->status == "pending") {
    set_vault_pairing_code(state, pairing_code((*device_key)->public_key));
    return vault_snapshot_state(state);
  }
  if (*row && (*row)->status == "active") {
    set_vault_pairing_code(state, std::nullopt);
    // Stored before the unlock is tried, so the label remains even if that fails.
    set_vault_device_label(state, (*row)->name);
    auto unlocked = unlock_vault(env, current, state);
    // Success here includes answers such as NoVault; only real errors go on to the lines below.
    if (unlocked) return unlocked;
    // A failed unlock becomes a successful answer with the error text and Unavailable, so the
    // caller still receives a full snapshot.
    set_vault_error(state, unlocked.error());
    return report_status(state, VaultStatus::Unavailable);
  }
  (void)forget_device_key(env.store, current.user_id);
  // Reached when the row is missing or neither pending nor active. The local device key has been
  // given up, and a pairing code from it would mean nothing.
  set_vault_pairing_code(state, std::nullopt);
  return report_status(state, VaultStatus::NotEnrolled);
}

// Works out which status to show without opening anything: no key is unwrapped and no item is
// fetched.
VaultAnswer vault_refresh(const VaultEnvironment& env, VaultState& state) {
  // A held vault is already the answer; going on would store Locked beside an open vault.
  if (vault_is_unlocked(state)) return vault_snapshot_state(state);
  auto session = corvanta_id::current_session(env.store);
  if (!session) return std::unexpected(session.error());
  if (!*session) return report_status(state, VaultStatus::SignedOut);
  const corvanta_id::CurrentSession& current = **session;
  auto client = client_for(env, current);
  if (!client) return fail(client.error());
  auto vault_row = fetch_personal_vault(*client);
  if (!vault_row) {
    // A failed lookup is reported inside a successful answer.
    set_vault_error(state, vault_row.error().display());
    set_vault_status(state, VaultStatus::Unavailable);
    set_vault_email(state, current.email);
    return vault_snapshot_state(state);
  }
  if (!*vault_row) {
    // The email is stored next to the status here and in the later outcomes, so the panel can name
    // the account before any unlock.
    set_vault_status(state, VaultStatus::NoVault);
    set_vault_email(state, current.email);
    return vault_snapshot_state(state);
  }
  auto device_key = load_device_key(env.store, current.user_id);
  if (!device_key) return fail(device_key.error());
  if (!*device_key) {
    set_vault_pairing_code(state, std::nullopt);
    set_vault_status(state, VaultStatus::NotEnrolled);
    set_vault_email(state, current.email);
    return vault_snapshot_state(state);
  }
  auto row = fetch_device_row(*client, (*device_key)->device_id);
  // Returned as an error, unlike a failed vault lookup above, which is put into the snapshot.
  if (!row) return fail(row.error());
  if (*row && (*row)->status == "active") {
    // These setters each take the lock on their own, so a snapshot from another thread can fall
    // between them and show some values old and some new.
    set_vault_pairing_code(state, std::nullopt);
    // Locked means here that the device is enrolled and an unlock can be tried.
    set_vault_status(state, VaultStatus::Locked);
    set_vault_device_label(state, (*row)->name);
  } else if (*row && (*row)->status == "pending") {
    // Pending shares NotEnrolled with the missing device; the pairing code is what tells them
    // apart in the snapshot.
    set_vault_pairing_code(state, pairing_code((*device_key)->public_key));
    set_vault_status(state, VaultStatus::NotEnrolled);
    set_vault_device_label(state, (*row)->name);
  } else {
    (void)forget_device_key(env.store, current.user_id);
    set_vault_pairing_code(state, std::nullopt);
    set_vault_status(state, VaultStatus::NotEnrolled);
  }
  set_vault_email(state, current.email);
  return vault_snapshot_state(state);
}

}  // namespace parvello::murzen

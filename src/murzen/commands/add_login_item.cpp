/*
 * Turns the texts of a login into a sealed row on the backend and then into a summary in the
 * unlocked vault. Data goes from the trimmed payload to its JSON, to the sealed bytes, to the
 * inserted row. The lock and session checks come before the requests, and the in-memory list gains
 * the login only once the insert has succeeded. One item id runs through sealing, row and summary,
 * so it has to exist before sealing starts.
 */
#include "src/murzen/commands/add_login_item.h"

#include "platform/json/json.h"
#include "platform/text/text.h"
#include "src/murzen/commands/decrypt_items.h"
#include "src/murzen/commands/vault_crypto.h"
#include "src/murzen/repository/bytea.h"
#include "src/murzen/repository/vault_client.h"
#include "src/murzen/repository/vault_rows.h"

namespace parvello::murzen {

namespace {

// Where a sealed payload is cut: the first 24 bytes go to the `nonce` column, the rest to
// `ciphertext`.
constexpr std::size_t kNonceBytes = 24;
// add_login_item inserts nothing shorter than this. At exactly 41 bytes the cut after 24 leaves 17
// for the ciphertext column.
constexpr std::size_t kSealedMinimum = 41;

std::unexpected<std::string> fail(const VaultError& error) { return std::unexpected(error.display()); }

// Tests the length only, so the caller has to trim first: login_payload trims three spaces to an
// empty text, which becomes null here.
std::optional<std::string> blank_as_null(std::string_view text) {
  if (text.empty()) return std::nullopt;
  return std::string(text);
}

void write_optional(json::Writer& w, const std::optional<std::string>& value) {
  if (value) {
    w.write_string(*value);
  } else {
    w.write_null();
  }
}

// The answer when nothing was saved for want of a session or a personal
// vault: the state's snapshot with that status, even while a vault is held,
// so the caller cannot read it as a save.
VaultSnapshot nothing_saved(VaultState& state, VaultStatus status) {
  set_vault_status(state, status);
  VaultSnapshot snapshot = vault_snapshot_state(state);
  snapshot.status = status;
  // Only the copy is emptied; the vault held in the state keeps its items.
  snapshot.items.clear();
  snapshot.locks_at.reset();
  snapshot.unreadable_items = 0;
  snapshot.unreadable_reason.reset();
  return snapshot;
}

const std::optional<std::string>& field_of(const ItemPayload& payload, const std::string& name) {
  // Static, so that the returned reference outlives the call. A missing field and a null one look
  // the same to the caller.
  static const std::optional<std::string> none;
  const auto it = payload.fields.find(name);
  return it == payload.fields.end() ? none : it->second;
}

}  // namespace

ItemPayload login_payload(std::string_view title, std::string_view username, std::string_view password,
                          std::string_view url) {
  ItemPayload payload;
  payload.type = "login";
  payload.title = std::string(text::trim(title));
  const std::string_view trimmed_url = text::trim(url);
  if (!trimmed_url.empty()) payload.urls.emplace_back(trimmed_url);
  // Spaces can belong to a password: it is only tested for blankness.
  payload.fields["password"] = text::trim(password).empty() ? std::nullopt : std::optional(std::string(password));
  payload.fields["username"] = blank_as_null(text::trim(username));
  return payload;
}

std::string login_payload_json(const ItemPayload& payload) {
  json::Writer w(false);
  w.begin_object();
  w.key("type");
  w.write_string(payload.type);
  w.key("title");
  w.write_string(payload.title);
  w.key("urls");
  w.begin_array();
  for (const auto& url : payload.urls) w.write_string(url);
  w.end_array();
  w.key("fields");
  w.begin_object();
  // Both keys are written even when their value is null, so the shape does not depend on what was
  // typed. Another entry in `payload.fields` would not be written.
  w.key("password");
  write_optional(w, field_of(payload, "password"));
  w.key("username");
  write_optional(w, field_of(payload, "username"));
  w.end_object();
  w.key("notes");
  w.write_string(payload.notes);
  w.key("tags");
  w.begin_array();
  w.end_array();
  w.end_object();
  return w.take();
}

std::string new_item_row_json(std::string_view item_id, std::string_view vault_id, std::string_view owner_id,
                              std::int64_t key_version, std::span<const std::uint8_t> sealed_payload,
                              std::span<const std::uint8_t> wrapped_item_key) {
  json::Writer w(false);
  w.begin_object();
  w.key("ciphertext");
  // Needs at least kNonceBytes of input, since cutting a span past its end is undefined;
  // add_login_item checks the length before calling. A payload of 100 bytes gives 76 here and 24
  // under `nonce`.
  w.write_string(encode_bytea(sealed_payload.subspan(kNonceBytes)));
  w.key("id");
  w.write_string(item_id);
  w.key("key_version");
  w.write_i64(key_version);
  w.key("nonce");
  w.write_string(encode_bytea(sealed_payload.first(kNonceBytes)));
  w.key("owner_id");
  w.write_string(owner_id);
  w.key("schema_version");
  // decrypt_items opens a payload with the schema version of its record, so this number has to
  // agree with the one the payload was sealed under.
  w.write_i64(1);
  w.key("vault_id");
  w.write_string(vault_id);
  w.key("wrapped_item_key");
  w.write_string(encode_bytea(wrapped_item_key));
  w.end_object();
  return w.take();
}

VaultAnswer add_login_item(const VaultEnvironment& env, VaultState& state, std::string_view title,
                           std::string_view username, std::string_view password, std::string_view url,
                           crypto::RandomSource& random) {
  // Refuses before the session is read or a request is sent. The vault can still lock during the
  // requests below, which is why it is looked at again under the lock at the end.
  if (!vault_is_unlocked(state)) return std::unexpected(std::string(kUnlockBeforeSaving));
  auto session = corvanta_id::current_session(env.store);
  if (!session) return std::unexpected(session.error());
  // Two layers: an outer error means the session could not be read, while an empty inner value
  // means nobody is signed in. The second is answered as a snapshot and not as an error.
  if (!*session) return nothing_saved(state, VaultStatus::SignedOut);
  auto client = vault_client(env.backend_base_url, env.backend_api_key, (*session)->access_token, (*session)->user_id);
  if (!client) return fail(client.error());
  auto vault_row = fetch_personal_vault(*client);
  if (!vault_row) return fail(vault_row.error());
  if (!*vault_row) return nothing_saved(state, VaultStatus::NoVault);
  const std::string item_id = new_uuid_v4(random);
  ItemPayload payload = login_payload(title, username, password, url);
  const std::string payload_json = login_payload_json(payload);
  if (payload_json.empty()) return std::unexpected(std::string(kLoginNotPrepared));
  auto sealed = seal_new_item(state, item_id, as_bytes(payload_json), random);
  if (!sealed) return fail(sealed.error());
  auto items_url = table_url(*client, "murzen_items");
  // These two are the program's own faults, not values the vault returned:
  // their sentences reach the user as they are.
  if (!items_url) return std::unexpected(std::string(vault_text::kEndpointNotConfigured));
  // Has to come before new_item_row_json, which cuts the payload at byte 24 without checking its
  // length.
  if (sealed->sealed_payload.size() < kSealedMinimum) {
    return std::unexpected(std::string(vault_text::kNewCiphertextShort));
  }
  const VaultRow& vault = **vault_row;
  auto inserted = insert_row(*client, *items_url,
                             new_item_row_json(item_id, vault.id, client->user_id, vault.key_version,
                                               sealed->sealed_payload, sealed->wrapped_item_key));
  if (!inserted) return fail(inserted.error());
  // Not activity: the auto-lock period is not renewed, and a vault that
  // locked meanwhile keeps the row on the backend but gets no summary.
  state.with_lock([&](VaultData& data) {
    if (!data.unlocked_vault) return;
    auto& summaries = data.unlocked_vault->summaries;
    // The JSON was written earlier, so the payload can be moved from here. The new item is listed
    // with revision 1.
    ItemSummary summary = summarize_item(std::move(payload), item_id, 1);
    // If the list already holds this id, for instance because the items were decrypted again after
    // the insert, the entry is replaced in place, so the login is not listed twice.
    for (auto& existing : summaries) {
      if (existing.id == summary.id) {
        existing = std::move(summary);
        return;
      }
    }
    summaries.push_back(std::move(summary));
  });
  return vault_snapshot_state(state);
}

}  // namespace parvello::murzen

// Saving one login as a new item of the signed-in user's vault: sealed under
// a fresh item key, inserted into `murzen_items`, and added to the unlocked
// vault's list. The own-interface guard runs in the dispatcher, after the
// arguments were decoded and before this.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/crypto/random.h"
#include "src/murzen/commands/item_payload.h"
#include "src/murzen/commands/vault_environment.h"
#include "src/murzen/commands/vault_unlock.h"

namespace parvello::murzen {

inline constexpr const char* kUnlockBeforeSaving = "Unlock your vault before saving a login.";
inline constexpr const char* kLoginNotPrepared = "The login could not be prepared.";

// The login's payload: title, username and url trimmed; the password kept
// exactly as given (a blank one is null); blank username null; no url gives
// an empty `urls`.
ItemPayload login_payload(std::string_view title, std::string_view username, std::string_view password,
                          std::string_view url);
// Compact, members in the order type, title, urls, fields{password,
// username}, notes, tags.
std::string login_payload_json(const ItemPayload& payload);

// The row's JSON, keys in byte order.
std::string new_item_row_json(std::string_view item_id, std::string_view vault_id, std::string_view owner_id,
                              std::int64_t key_version, std::span<const std::uint8_t> sealed_payload,
                              std::span<const std::uint8_t> wrapped_item_key);

VaultAnswer add_login_item(const VaultEnvironment& env, VaultState& state, std::string_view title,
                           std::string_view username, std::string_view password, std::string_view url,
                           crypto::RandomSource& random);

}  // namespace parvello::murzen

// Turns the encrypted item records of an unlocked vault into its summaries
// and item keys. One item's failure never stops the pass: it is counted,
// and the first failure's reason is kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "src/murzen/commands/item_payload.h"
#include "src/murzen/commands/vault_state.h"
#include "src/murzen/repository/vault_rows.h"

namespace parvello::murzen {

// Needs exclusive access to `vault` (a vault not yet published, or the
// state's lock held). Adds keys to `item_keys`, replaces the summaries, the
// count and the reason.
void decrypt_items(UnlockedVault& vault, std::vector<EncryptedItem> items);

ItemSummary summarize_item(ItemPayload payload, std::string id, std::int64_t revision);

}  // namespace parvello::murzen

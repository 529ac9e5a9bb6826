// The decrypted content of an item: one JSON object. Known members once
// each, null refused for them; `fields` values are texts or null (a name
// given twice keeps its last value); other members go to `extra`.
#pragma once

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/json/json.h"

namespace parvello::murzen {

struct ItemPayload {
  std::string type;
  std::string title;
  std::vector<std::string> urls;
  std::map<std::string, std::optional<std::string>> fields;
  std::string notes;
  std::vector<std::string> tags;
  std::map<std::string, json::Value> extra;
  bool operator==(const ItemPayload&) const = default;
  // Written in this order, `extra` last at the top level.
  static constexpr auto json_record() {
    return json::record<ItemPayload>("ItemPayload", json::field("type", &ItemPayload::type),
                                     json::field("title", &ItemPayload::title),
                                     json::field("urls", &ItemPayload::urls),
                                     json::field("fields", &ItemPayload::fields),
                                     json::field("notes", &ItemPayload::notes),
                                     json::field("tags", &ItemPayload::tags), json::rest(&ItemPayload::extra));
  }
};

// The reader's error text on failure (a non-object names "struct
// ItemPayload").
std::expected<ItemPayload, std::string> parse_item_payload(std::span<const std::uint8_t> bytes);

}  // namespace parvello::murzen

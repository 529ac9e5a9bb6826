// A file that wraps one list in an object under a single key:
// {"entries":[...]} for history.json, {"items":[...]} for closed.json.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/json.h"

namespace parvello {

template <class T, const char* Key, const char* Name>
struct ListDocument {
  std::vector<T> list;
  static constexpr auto json_record() { return json::record<ListDocument>(Name, json::required(Key, &ListDocument::list)); }
};

template <class T, const char* Key, const char* Name>
std::string serialize_list_document(const std::vector<T>& list) {
  return "{\"" + std::string(Key) + "\":" + json::write(list) + "}";
}

template <class T, const char* Key, const char* Name>
std::expected<std::vector<T>, std::string> parse_list_document(std::string_view text) {
  auto doc = json::read<ListDocument<T, Key, Name>>(text);
  if (!doc) return std::unexpected(doc.error().to_string());
  return std::move(doc->list);
}

}  // namespace parvello

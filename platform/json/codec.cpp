/*
 * Builds the error text for an unknown enumeration name, with wording that depends on how many
 * names exist: for x with a and b it ends "expected `a` or `b`", with three "one of" and a list.
 */
#include "platform/json/codec.h"

namespace parvello::json {

std::string unknown_variant_message(std::string_view text, const std::string_view* names, std::size_t count) {
  std::string out = "unknown variant `";
  out += text;
  if (count == 0) return out + "`, there are no variants";
  out += "`, expected ";
  auto quoted = [](std::string_view n) { return "`" + std::string(n) + "`"; };
  if (count == 1) return out + quoted(names[0]);
  if (count == 2) return out + quoted(names[0]) + " or " + quoted(names[1]);
  out += "one of ";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ", ";
    out += quoted(names[i]);
  }
  return out;
}
}  // namespace parvello::json

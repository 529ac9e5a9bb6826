// The JSON form of the update settings.
#include "src/store/update_policy.h"

namespace parvello::json {

// Goes through parse_version, so the text may carry a leading v or a build part. On a refused text
// the reader fails with that text in the message and out keeps its old value.
bool Codec<Version>::read(Reader& r, Version& out) {
  std::string text;
  if (!r.read_string(text)) return false;
  auto v = parse_version(text);
  if (!v) return r.fail(unknown_version_error(text));
  out = std::move(*v);
  return true;
}

void Codec<Version>::write(Writer& w, const Version& v) { w.write_string(serialize_version(v)); }

bool Codec<UpdateChannel>::read(Reader& r, UpdateChannel& out) {
  static constexpr std::string_view kNames[] = {"stable", "preview", "experimental"};
  const auto from_text = [&](std::string_view text) {
    if (const auto c = update_channel_from_text(text)) {
      out = *c;
      return true;
    }
    return r.fail(unknown_variant_message(text, kNames, std::size(kNames)));
  };
  // Two forms are accepted: the plain text "preview", or an object with that name as its single
  // key and null as the value, {"preview": null}.
  if (r.peek() != '{') {
    std::string_view text;
    return r.read_variant_text(text) && from_text(text);
  }
  if (!r.begin_object({"enum UpdateChannel"})) return false;
  std::string_view key;
  bool more = false;
  bool ok = r.next_key(key, more);
  if (ok && !more) ok = r.fail("invalid type: map, expected enum UpdateChannel");
  if (ok) ok = from_text(std::string(key)) && r.value_separator();
  if (ok) {
    ok = r.read_null_if_present();
    // Fails only if the reader has no error yet, so that an earlier error is not replaced.
    if (!ok && r.ok()) ok = r.fail("invalid type: expected unit variant");
  }
  if (ok) {
    ok = r.next_key(key, more);
    // A second key is refused.
    if (ok && more) ok = r.fail("invalid type: map, expected enum UpdateChannel");
  }
  return r.end_object(ok);
}

void Codec<UpdateChannel>::write(Writer& w, UpdateChannel c) { w.write_string(update_channel_text(c)); }

}  // namespace parvello::json

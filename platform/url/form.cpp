// application/x-www-form-urlencoded reading and writing.
#include "platform/text/utf8.h"
#include "platform/url/encode.h"
#include "platform/url/url.h"

namespace parvello::url {
namespace {

// Plus signs turn into spaces before percent-decoding, so an escaped plus survives: "a+b%2B" gives
// "a b+".
std::string decode_form_text(std::string_view text) {
  std::string plus_as_space(text);
  for (char& c : plus_as_space) {
    if (c == '+') c = ' ';
  }
  // Repair comes after decoding, because %C3%A9 only forms a character once both bytes are joined.
  return text::to_utf8_lossy(detail::percent_decode(plus_as_space));
}

void append_form_encoded(std::string& out, std::string_view bytes) {
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    // Space is in kForm too, so testing it later would write %20.
    if (c == ' ') {
      out.push_back('+');
    } else if (detail::in_set(c, detail::kForm)) {
      detail::append_percent_byte(out, c);
    } else {
      out.push_back(ch);
    }
  }
}

}  // namespace

// Cuts the next non-empty piece off the cursor and splits it at its first "=", so "k=v=w" has the
// value "v=w"; a piece without "=" gets an empty value.
std::optional<FormPair> next_form_pair(std::string_view& cursor) {
  while (!cursor.empty()) {
    const std::size_t amp = cursor.find('&');
    const std::string_view piece = cursor.substr(0, amp);
    // Without the test, npos + 1 would wrap to 0 and the cursor would never shrink.
    cursor.remove_prefix(amp == std::string_view::npos ? cursor.size() : amp + 1);
    if (piece.empty()) continue;
    const std::size_t eq = piece.find('=');
    FormPair pair;
    pair.name = decode_form_text(piece.substr(0, eq));
    if (eq != std::string_view::npos) pair.value = decode_form_text(piece.substr(eq + 1));
    return pair;
  }
  return std::nullopt;
}

std::vector<FormPair> parse_form_urlencoded(std::string_view query) {
  std::vector<FormPair> pairs;
  while (auto pair = next_form_pair(query)) pairs.push_back(std::move(*pair));
  return pairs;
}

std::string form_urlencode(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  append_form_encoded(out, bytes);
  return out;
}

std::string serialize_form_urlencoded(std::span<const std::pair<std::string_view, std::string_view>> pairs) {
  std::string out;
  for (const auto& [name, value] : pairs) {
    // Even an empty pair writes "=", so out is empty only before the first pair.
    if (!out.empty()) out.push_back('&');
    append_form_encoded(out, name);
    out.push_back('=');
    append_form_encoded(out, value);
  }
  return out;
}

}  // namespace parvello::url

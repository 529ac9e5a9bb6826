// Percent-encoding sets and helpers shared by the URL parser and the
// form-urlencoded reader and writer. Internal to platform/url.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace parvello::url::detail {

// One bit per percent-encode set; a byte is encoded when its bit is set.
// Every non-ASCII byte is in every set.
enum EncodeSet : std::uint8_t {
  kC0Control = 1 << 0,
  kFragment = 1 << 1,
  kQuery = 1 << 2,
  kSpecialQuery = 1 << 3,
  kPath = 1 << 4,
  kUserinfo = 1 << 5,
  kForm = 1 << 6,
};

consteval std::array<std::uint8_t, 256> make_encode_table() {
  std::array<std::uint8_t, 256> t{};
  auto add = [&t](std::string_view chars, std::uint8_t bits) {
    for (char c : chars) t[static_cast<unsigned char>(c)] |= bits;
  };
  constexpr std::uint8_t all = kC0Control | kFragment | kQuery | kSpecialQuery | kPath | kUserinfo | kForm;
  for (int c = 0; c < 256; ++c) {
    if (c < 0x20 || c > 0x7e) t[static_cast<std::size_t>(c)] = all;
  }
  constexpr std::uint8_t from_fragment = kFragment | kPath | kUserinfo | kForm;
  constexpr std::uint8_t from_query = kQuery | kSpecialQuery | kPath | kUserinfo | kForm;
  add(" \"<>", from_fragment | from_query);
  add("`", from_fragment);
  add("#", from_query);
  add("'", kSpecialQuery | kForm);
  add("?^`{}", kPath | kUserinfo | kForm);
  add("/:;=@[\\]|", kUserinfo | kForm);
  add("$%&+,", kForm);
  add("!()~", kForm);
  return t;
}

inline constexpr std::array<std::uint8_t, 256> kEncodeTable = make_encode_table();

inline bool in_set(unsigned char c, EncodeSet set) { return (kEncodeTable[c] & set) != 0; }

inline constexpr char kHexUpper[] = "0123456789ABCDEF";

// A set of bytes to stop at when scanning (a table beats find_first_of,
// which searches the set once per byte).
struct ByteSet {
  std::array<bool, 256> has{};
  consteval explicit ByteSet(std::string_view chars) {
    for (char c : chars) has[static_cast<unsigned char>(c)] = true;
  }
};

inline std::size_t find_any(std::string_view s, const ByteSet& set) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (set.has[static_cast<unsigned char>(s[i])]) return i;
  }
  return std::string_view::npos;
}

inline void append_percent_byte(std::string& out, unsigned char c) {
  out.push_back('%');
  out.push_back(kHexUpper[c >> 4]);
  out.push_back(kHexUpper[c & 0xf]);
}

inline int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Appends `in` up to its first byte in `stop`, percent-encoded with `set`,
// and returns the position of that byte (in.size() when there is none).
// Ill-formed UTF-8 is encoded as U+FFFD (%EF%BF%BD).
std::size_t percent_encode_until(std::string& out, std::string_view in, EncodeSet set, const ByteSet& stop);

inline constexpr ByteSet kNoStop{""};

inline void percent_encode_append(std::string& out, std::string_view in, EncodeSet set) {
  percent_encode_until(out, in, set, kNoStop);
}

// Percent-decodes bytes: "%XX" with two hex digits becomes the byte, every
// other byte stays.
std::string percent_decode(std::string_view in);

}  // namespace parvello::url::detail

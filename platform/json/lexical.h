// Byte scanning and float digits shared by the reader and the writer; an
// implementation detail of platform/json, included by nothing else.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace parvello::json::detail {

// Moves `pos` to the first '"', '\\' or control character at or after it,
// eight bytes at a time where it can; `high` collects the bytes passed over,
// so that a string of ASCII alone needs no UTF-8 check.
inline std::size_t scan_string(const char* data, std::size_t pos, std::size_t size, std::uint64_t& high) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t tops = 0x8080808080808080ULL;
  while (pos + 8 <= size) {
    std::uint64_t w;
    std::memcpy(&w, data + pos, 8);
    const std::uint64_t quote = w ^ (ones * '"');
    const std::uint64_t slash = w ^ (ones * '\\');
    const std::uint64_t stop = ((quote - ones) & ~quote) | ((slash - ones) & ~slash) | ((w - ones * 0x20) & ~w);
    if (stop & tops) break;
    high |= w;
    pos += 8;
  }
  while (pos < size) {
    const auto c = static_cast<unsigned char>(data[pos]);
    if (c == '"' || c == '\\' || c < 0x20) break;
    high |= c;
    ++pos;
  }
  return pos;
}

// The shortest decimal digits that read back to |d|, and the power of ten of
// the first digit: |d| = 0.DIGITS x 10^point.
struct Decimal {
  bool negative;
  std::string digits;
  int point;
};

inline Decimal shortest_decimal(double d) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
  Decimal out{false, {}, 0};
  if (!s.empty() && s[0] == '-') {
    out.negative = true;
    s.remove_prefix(1);
  }
  const auto e = s.find('e');
  for (char c : s.substr(0, e)) {
    if (c != '.') out.digits.push_back(c);
  }
  int exp = 0;
  std::string_view es = s.substr(e + 1);
  if (!es.empty() && es[0] == '+') es.remove_prefix(1);
  std::from_chars(es.data(), es.data() + es.size(), exp);
  out.point = exp + 1;
  return out;
}

}  // namespace parvello::json::detail

/*
 * Decodes, validates and encodes UTF-8 around a single decoder, decode_utf8_at, which judges one
 * sequence and says how many bytes to move on. validate_utf8 stops at the first bad step, while
 * to_utf8_lossy writes a replacement and carries on, so both cut bad input at the same places. A
 * step consumes at least one byte, which is what makes these loops end. append_utf8 does the
 * reverse.
 */
#include "platform/text/utf8.h"

namespace parvello::text {
namespace {

constexpr bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

Utf8Step decode_utf8_at(std::string_view s, std::size_t pos) noexcept {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return {lead, 1, true, false};

  std::size_t need = 0;  // continuation bytes after the lead
  char32_t cp = 0;
  // The allowed range of the first continuation byte excludes overlong
  // forms, surrogates and values above U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 could only start overlong forms, so they fall through to the last branch with stray
  // continuation bytes and F5 to FF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return {kReplacementChar, 1, false, false};
  }

  std::size_t len = 1;
  for (std::size_t k = 0; k < need; ++k) {
    // Reached only when the bytes so far fit: a final E2 82 is incomplete with length 2, while E2
    // 41 is plainly bad with length 1.
    if (pos + len >= s.size()) return {kReplacementChar, len, false, true};
    const unsigned char b = byte(pos + len);
    const bool ok = k == 0 ? (b >= lo && b <= hi) : is_continuation(b);
    // The byte that does not fit is left for the next step, so E2 82 41 gives one bad sequence of
    // 2 and then "A".
    if (!ok) return {kReplacementChar, len, false, false};
    // For C3 A9, 0x03 shifted by 6 plus 0x29 gives 0xE9.
    cp = (cp << 6) | (b & 0x3F);
    ++len;
  }
  return {cp, len, true, false};
}

std::string Utf8Error::message() const {
  if (error_len) {
    return "invalid utf-8 sequence of " + std::to_string(*error_len) + " bytes from index " +
           std::to_string(valid_up_to);
  }
  return "incomplete utf-8 byte sequence from index " + std::to_string(valid_up_to);
}

std::expected<void, Utf8Error> validate_utf8(std::string_view s) noexcept {
  std::size_t pos = 0;
  while (pos < s.size()) {
    if (static_cast<unsigned char>(s[pos]) < 0x80) {
      ++pos;
      continue;
    }
    const Utf8Step step = decode_utf8_at(s, pos);
    if (!step.valid) {
      Utf8Error error{pos, std::nullopt};
      if (!step.incomplete) error.error_len = step.length;
      return std::unexpected(error);
    }
    pos += step.length;
  }
  return {};
}

bool is_valid_utf8(std::string_view s) noexcept { return validate_utf8(s).has_value(); }

std::string to_utf8_lossy(std::string_view bytes) {
  std::string out;
  // Only a first guess: one stray byte grows to the three bytes of U+FFFD.
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const Utf8Step step = decode_utf8_at(bytes, pos);
    if (step.valid) {
      out.append(bytes.substr(pos, step.length));
    } else {
      append_utf8(out, kReplacementChar);
    }
    pos += step.length;
  }
  return out;
}

void append_utf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacementChar;
  const auto put = [&](char32_t v) { out.push_back(static_cast<char>(v)); };
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xC0 | (cp >> 6));
    put(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    put(0xE0 | (cp >> 12));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  } else {
    put(0xF0 | (cp >> 18));
    put(0x80 | ((cp >> 12) & 0x3F));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  }
}

}  // namespace parvello::text

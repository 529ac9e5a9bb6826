#include "platform/text/text.h"

#include <unicode/uchar.h>
#include <unicode/ucasemap.h>

#include <algorithm>
#include <memory>

namespace parvello::text {
namespace {

constexpr char ascii_lower_char(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_continuation(char c) noexcept { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

bool is_white_space_at(const Utf8Char& c) noexcept { return c.valid && is_white_space(c.code_point); }

struct CaseMapCloser {
  void operator()(UCaseMap* map) const noexcept { ucasemap_close(map); }
};

// Appends the lower-cased piece; false when ICU fails.
bool lower_piece(UCaseMap* map, std::string_view piece, std::string& out) {
  const std::size_t start = out.size();
  std::size_t room = piece.size() + 16;
  for (int attempt = 0; attempt < 2; ++attempt) {
    out.resize(start + room);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t written =
        ucasemap_utf8ToLower(map, out.data() + start, static_cast<int32_t>(room), piece.data(),
                             static_cast<int32_t>(piece.size()), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && written > 0) {
      room = static_cast<std::size_t>(written);
      continue;
    }
    if (U_FAILURE(status) || written < 0) break;
    out.resize(start + static_cast<std::size_t>(written));
    return true;
  }
  out.resize(start);
  return false;
}

}  // namespace

bool is_white_space(char32_t code_point) noexcept {
  return u_isUWhiteSpace(static_cast<UChar32>(code_point)) != 0;
}

std::string_view trim_start(std::string_view s) noexcept {
  for (Utf8Char c : Utf8Chars(s)) {
    if (!is_white_space_at(c)) return s.substr(c.offset);
  }
  return s.substr(s.size());
}

std::string_view trim_end(std::string_view s) noexcept {
  std::size_t end = 0;
  for (Utf8Char c : Utf8Chars(s)) {
    if (!is_white_space_at(c)) end = c.offset + c.length;
  }
  return s.substr(0, end);
}

std::string_view trim(std::string_view s) noexcept { return trim_end(trim_start(s)); }

bool contains_white_space(std::string_view s) noexcept {
  for (Utf8Char c : Utf8Chars(s)) {
    if (is_white_space_at(c)) return true;
  }
  return false;
}

std::size_t char_count(std::string_view s) noexcept {
  std::size_t count = 0;
  for ([[maybe_unused]] Utf8Char c : Utf8Chars(s)) ++count;
  return count;
}

std::string_view truncate_chars(std::string_view s, std::size_t max_chars) noexcept {
  std::size_t taken = 0;
  for (Utf8Char c : Utf8Chars(s)) {
    if (taken == max_chars) return s.substr(0, c.offset);
    ++taken;
  }
  return s;
}

namespace detail {

std::string to_lower_in_pieces(std::string_view s, std::size_t piece_size) {
  // Root locale: the mapping must not change with the user's language.
  // A case map holds no state between calls, so one per thread is enough.
  thread_local std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UCaseMap, CaseMapCloser> opened(ucasemap_open("", 0, &status));
    if (U_FAILURE(status)) opened.reset();
    return opened;
  }();
  std::string out;
  out.reserve(s.size());
  // Cut between characters (only a final sigma right at a cut could map
  // differently). A character's first byte is at most three bytes back; a
  // continuation byte with none there is ill-formed on its own and may be
  // cut before, so a run of them cannot stall the loop.
  piece_size = std::max<std::size_t>(piece_size, 1);
  while (!s.empty()) {
    std::string_view piece = s;
    if (piece.size() > piece_size) {
      std::size_t cut = piece_size;
      for (int back = 0; back < 3 && cut > 1 && is_continuation(s[cut]); ++back) --cut;
      if (is_continuation(s[cut])) cut = piece_size;
      piece = s.substr(0, cut);
    }
    if (!map || !lower_piece(map.get(), piece, out)) out += ascii_lower(piece);
    s.remove_prefix(piece.size());
  }
  return out;
}

}  // namespace detail

std::string to_lower(std::string_view s) {
  // ICU counts in int32_t; huge texts go through in pieces.
  return detail::to_lower_in_pieces(s, std::size_t{1} << 28);
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower_char(c);
  return out;
}

bool equals_ignore_ascii_case(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower_char(a[i]) != ascii_lower_char(b[i])) return false;
  }
  return true;
}

bool starts_with_ignore_ascii_case(std::string_view s, std::string_view prefix) noexcept {
  return s.size() >= prefix.size() && equals_ignore_ascii_case(s.substr(0, prefix.size()), prefix);
}

}  // namespace parvello::text

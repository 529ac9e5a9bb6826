#pragma once
// Text helpers with the meanings the browser's rules use: "white space" is
// the Unicode White_Space property, "characters" are Unicode scalar values,
// and lower-casing is the full, locale-independent Unicode mapping.
//
// Inputs are UTF-8. An ill-formed subsequence counts as one character that
// is not white space; it is kept as it is (never silently dropped).

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/text/utf8.h"

namespace parvello::text {

// The Unicode White_Space property: U+0009-000D, U+0020, U+0085, U+00A0,
// U+1680, U+2000-200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_white_space(char32_t code_point) noexcept;

// The views point into the argument.
std::string_view trim(std::string_view s) noexcept;
std::string_view trim_start(std::string_view s) noexcept;
std::string_view trim_end(std::string_view s) noexcept;
// True when some character of `s` is white space.
bool contains_white_space(std::string_view s) noexcept;

// Number of characters (scalar values).
std::size_t char_count(std::string_view s) noexcept;
// The first `max_chars` characters of `s` (all of it when shorter); never
// cuts inside a character.
std::string_view truncate_chars(std::string_view s, std::size_t max_chars) noexcept;

// Full Unicode lower-casing, the same in every locale: one character may
// become several (U+0130 becomes "i" and U+0307) and a word-final capital
// sigma becomes the final small sigma. Ill-formed bytes are copied unchanged.
std::string to_lower(std::string_view s);

namespace detail {
// to_lower, handing ICU at most `piece_size` bytes at a time (to_lower
// uses 2^28, as ICU counts in int32_t); exposed so the cuts can be tested.
std::string to_lower_in_pieces(std::string_view s, std::size_t piece_size);
}  // namespace detail

// Only A-Z change; everything else, multi-byte characters included, stays.
std::string ascii_lower(std::string_view s);
bool equals_ignore_ascii_case(std::string_view a, std::string_view b) noexcept;
bool starts_with_ignore_ascii_case(std::string_view s, std::string_view prefix) noexcept;

}  // namespace parvello::text

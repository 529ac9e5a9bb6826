// The user agent of content pages and the two per-process tokens that the
// page scripts share with the backend. The tokens are never stored or logged.
#pragma once

#include <string>
#include <string_view>

#include "platform/crypto/random.h"

namespace parvello {

inline constexpr std::string_view CONTENT_USER_AGENT =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/120.0.0.0 Safari/537.36 Edg/120.0.0.0 Parvello/1.0.0-preview.13";

inline constexpr std::string_view SHORTCUT_SCHEME = "parvello-shortcut";
inline constexpr std::string_view FIND_TOKEN_PREFIX = "__parvello_find_";

// 32 lowercase hex digits: two unpredictable 64-bit values, 16 digits each.
// Made on first use from the system's secure generator, kept for the process.
const std::string& shortcut_token();
// FIND_TOKEN_PREFIX followed by 32 lowercase hex digits, made independently.
const std::string& find_token();

// The 32 digits from `source`; empty when the source fails. Tokens come only
// from a working source: a process without one cannot run pages safely.
std::string make_token_digits(crypto::RandomSource& source);

// The JSON string literal of `text`, quotes included. Bytes that are not
// UTF-8 become U+FFFD. U+2028 and U+2029 are left as they are.
std::string js_string_literal(std::string_view text);

}  // namespace parvello

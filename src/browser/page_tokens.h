// The user agent of content pages and the two per-process tokens that the
// page scripts share with the backend. The tokens are never stored or logged.
#pragma once

#include <string>
#include <string_view>

#include "platform/crypto/random.h"

namespace parvello {

// The system this build runs on, as user agents name it.
#if defined(__x86_64__)
inline constexpr std::string_view CONTENT_USER_AGENT_PLATFORM = "X11; Linux x86_64";
#elif defined(__aarch64__)
inline constexpr std::string_view CONTENT_USER_AGENT_PLATFORM = "X11; Linux aarch64";
#else
inline constexpr std::string_view CONTENT_USER_AGENT_PLATFORM = "X11; Linux";
#endif
inline constexpr std::string_view CONTENT_USER_AGENT_PRODUCT = "Parvello/1.0.0-preview.13";

// What every content page sends: this system and the version of the engine
// that really draws the page (`chromium_version`, "102.0.5005.177"), so that
// sites serve code and downloads that fit, ending in the product token.
std::string content_user_agent(std::string_view chromium_version);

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

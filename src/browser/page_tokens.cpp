/*
 * Builds the user agent and makes the random tokens that page scripts carry. Both tokens take
 * their digits from make_token_digits through digits_or_abort, which ends the process rather than
 * return an empty token. Each is made on the first call and stays the same afterwards.
 */
#include "src/browser/page_tokens.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstdio>

#include "platform/json/json.h"
#include "platform/log/log.h"

namespace parvello {

namespace {

std::string digits_or_abort() {
  std::string digits = make_token_digits(crypto::system_random());
  if (digits.empty()) {
    // A guessable token would let any page act as the browser's own keys.
    log::log_line("parvello: could not make a page token: the system random source failed");
    std::abort();
  }
  return digits;
}

}  // namespace

std::string content_user_agent(std::string_view chromium_version) {
  const std::string version(chromium_version);
  return "Mozilla/5.0 (" + std::string(CONTENT_USER_AGENT_PLATFORM) +
         ") AppleWebKit/537.36 (KHTML, like Gecko) Chrome/" + version + " Safari/537.36 Edg/" + version + " " +
         std::string(CONTENT_USER_AGENT_PRODUCT);
}

std::string make_token_digits(crypto::RandomSource& source) {
  std::array<std::uint8_t, 16> bytes{};
  if (!source.fill(bytes)) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(32);
  for (std::uint8_t b : bytes) {
    // High half first, so 0x0f gives "0f" and each byte gives two digits.
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 15]);
  }
  return out;
}

const std::string& shortcut_token() {
  // A function-local static is initialised once, even when several threads make the first call
  // together.
  static const std::string token = digits_or_abort();
  return token;
}

const std::string& find_token() {
  static const std::string token = std::string(FIND_TOKEN_PREFIX) + digits_or_abort();
  return token;
}

std::string js_string_literal(std::string_view text) {
  std::string literal = json::write(std::string(text));
  // Falls back to an empty literal, so the script around it still has a value in that place.
  return literal.empty() ? std::string("\"\"") : literal;
}

}  // namespace parvello

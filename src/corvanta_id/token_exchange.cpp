/*
 * Trades an authorization code and its verifier for a session and stores it. The coroutine notes
 * the sign-out generation, runs the HTTP exchange as a blocking task, then runs the guarded save
 * as a second one, and each of its return paths reports one outcome. Response bodies pass through
 * a UTF-8 repair before the JSON reader sees them. Failures travel as finished sentences, so the
 * order of the checks decides which one the user reads.
 */
#include "src/corvanta_id/token_exchange.h"

#include <chrono>
#include <functional>
#include <limits>

#include "platform/text/text.h"
#include "src/corvanta_id/sign_in_result.h"

namespace parvello::corvanta_id {

namespace {

bool blank(std::string_view text) { return text::trim(text).empty(); }

constexpr const char* kUnreadableAnswer = "Corvanta ID returned an unreadable sign-in response.";

}  // namespace

// Takes the sequence length from the lead byte, decodes the code point and copies the original
// bytes only if every check holds. ASCII takes the short path.
std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    std::size_t length = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
      out.push_back(static_cast<char>(b0));
      ++i;
      continue;
    }
    // C0 and C1 are left out because they could only begin an overlong form of ASCII; their length
    // stays 0, which marks them invalid.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      length = 2, min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      length = 3, min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      length = 4, min = 0x10000;
    }
    // A sequence cut off by the end of the input is invalid, and the loop below then reads none of
    // its missing bytes.
    bool valid = length != 0 && i + length <= bytes.size();
    // The mask keeps the lead byte's payload: for length 3 it is 0x0F, so E2 gives 2. Adding six
    // bits each from 82 and AC makes 0x82 and then 0x20AC.
    char32_t cp = length ? (b0 & (0x7F >> length)) : 0;
    for (std::size_t k = 1; valid && k < length; ++k) {
      const auto b = static_cast<unsigned char>(bytes[i + k]);
      if ((b & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (b & 0x3F);
    }
    // Refuses overlong forms (E0 80 80 decodes to 0, below 0x800), surrogates and values past the
    // Unicode range.
    if (valid && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
    if (valid) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      out += "\xEF\xBF\xBD";
      // Skips one byte only, so the following bytes are judged afresh: a final E2 82 becomes two
      // replacement characters.
      ++i;
    }
  }
  return out;
}

std::string token_request_body(std::string_view code, std::string_view verifier) {
  return json::write(TokenRequest{"authorization_code", std::string(code), std::string(verifier), kIdentityClientId,
                                  kRedirectUri});
}

std::string refused_exchange_sentence(std::string_view body) {
  // A body that cannot be read as an error record is no separate failure; it falls through to the
  // general sentence. The codes are compared exactly, including case.
  auto refused = json::read<ConnectError>(lossy_utf8(body));
  if (refused && refused->error) {
    const std::string& code = *refused->error;
    if (code == "invalid_code" || code == "code_expired" || code == "invalid_code_verifier") {
      return "This sign-in link expired or could not be verified. Please try again.";
    }
    if (code == "invalid_client" || code == "invalid_redirect_uri") {
      return "This Parvello build is not registered with Corvanta ID yet.";
    }
  }
  return kSignInFailed;
}

std::expected<StoredSession, std::string> session_from_token_body(std::string_view body, std::uint64_t now) {
  auto answer = json::read<TokenResponse>(lossy_utf8(body));
  if (!answer) return std::unexpected(kUnreadableAnswer);
  // Blankness is only tested. The values are stored as received, so a token " a " keeps its
  // spaces.
  if (blank(answer->access_token) || blank(answer->refresh_token) || blank(answer->user.id) ||
      answer->expires_in == 0) {
    return std::unexpected("Corvanta ID returned an incomplete sign-in session.");
  }
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  // Stops at the maximum instead of wrapping round to a time long past. With now 1000, a lifetime
  // of max - 1001 gives max - 1, and anything above max - 1000 gives max.
  const std::uint64_t expires_at = answer->expires_in > max - now ? max : now + answer->expires_in;
  return StoredSession{std::move(answer->access_token), std::move(answer->refresh_token), expires_at,
                       std::move(answer->user)};
}

std::expected<StoredSession, std::string> run_token_exchange(const std::string& identity_origin,
                                                             const std::string& code, const std::string& verifier) {
  http::ClientOptions options;
  options.timeout = std::chrono::seconds(20);
  // A redirect stays the answer and is handled as a refusal below, so the code and verifier are
  // not sent on to its target.
  options.follow_redirects = false;
  options.user_agent = std::nullopt;
  options.max_body_size = 1u << 20;  // a token answer is a few KiB
  auto client = http::Client::create(options);
  if (!client) return std::unexpected("Could not initialize secure sign-in.");
  http::Request request;
  request.method = http::Method::Post;
  // The origin must come without a trailing slash, since the path brings its own.
  request.url = identity_origin + "/api/connect/token";
  request.headers.push_back({"Content-Type", "application/json"});
  request.body = token_request_body(code, verifier);
  auto response = client->send(request);
  // An answer past the cap did arrive: it is unreadable, not unreachable.
  if (!response && response.error().kind == http::ErrorKind::BodyTooLarge) return std::unexpected(kUnreadableAnswer);
  if (!response) return std::unexpected("Could not reach Corvanta ID. Check your connection and try again.");
  if (!response->success()) return std::unexpected(refused_exchange_sentence(response->body));
  // The sentences above come first; the clock is read only for a readable answer.
  auto answer = session_from_token_body(response->body, 0);
  if (!answer) return std::unexpected(answer.error());
  auto now = unix_time_seconds();
  if (!now) return std::unexpected(now.error());
  // The first pass used time 0 only to find errors, and its expiry is dropped. None of those
  // checks depends on the time, so this pass differs only in expires_at.
  return session_from_token_body(response->body, *now);
}

// The parameters are taken by value so that they live in the coroutine across its suspensions;
// references could outlive what they point to.
runtime::Task<void> exchange_authorization_code(host::AppHost app, std::string code, std::string verifier) {
  // Must be read before the request goes out, or a sign-out during the exchange would go unnoticed
  // at the save.
  const std::uint64_t generation = sign_out_generation();
  const std::string origin = identity_endpoints(app).identity_origin;
  std::function<std::expected<StoredSession, std::string>()> exchange = [origin, code, verifier] {
    return run_token_exchange(origin, code, verifier);
  };
  auto exchanged = co_await app.spawn_blocking_task(exchange);
  // The outer result covers the task and the inner one the exchange. Only the inner one carries a
  // sentence of its own.
  if (!exchanged) co_return report_sign_in_result(app, std::string(kSignInFailed));
  if (!*exchanged) co_return report_sign_in_result(app, exchanged->error());
  const CredentialBackend store = credential_backend(app);
  // The session moves into the closure and must not be read from the exchange result afterwards.
  // The generation goes along to be compared under the lock.
  std::function<std::expected<void, std::string>()> save = [store, session = std::move(**exchanged), generation] {
    return save_session_unless_signed_out(store, session, generation);
  };
  auto saved = co_await app.spawn_blocking_task(save);
  if (!saved) co_return report_sign_in_result(app, std::string("Could not save the Corvanta ID session securely."));
  if (!*saved) co_return report_sign_in_result(app, saved->error());
  // Success is reported only after the save, so a listener that reacts by reading the store can
  // find the session.
  report_sign_in_result(app, std::nullopt);
}

}  // namespace parvello::corvanta_id

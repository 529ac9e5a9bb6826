// The token exchange: the authorization code and the PKCE verifier for a
// session, by one POST to the identity service. The only place a session is
// made; there is no refresh.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/http/http_client.h"
#include "platform/json/json.h"
#include "platform/runtime/runtime.h"
#include "src/corvanta_id/stored_session.h"

namespace parvello::corvanta_id {

struct TokenResponse {
  std::string access_token;
  std::string refresh_token;
  std::uint64_t expires_in = 0;
  CorvantaIdUser user;
  static constexpr auto json_record() {
    return json::record<TokenResponse>("TokenResponse", json::required("access_token", &TokenResponse::access_token),
                                       json::required("refresh_token", &TokenResponse::refresh_token),
                                       json::required("expires_in", &TokenResponse::expires_in),
                                       json::required("user", &TokenResponse::user))
        .objects_only();
  }
};

struct ConnectError {
  std::optional<std::string> error;
  static constexpr auto json_record() {
    return json::record<ConnectError>("ConnectError", json::field("error", &ConnectError::error)).objects_only();
  }
};

struct TokenRequest {
  std::string grant_type;
  std::string code;
  std::string code_verifier;
  std::string client_id;
  std::string redirect_uri;
  static constexpr auto json_record() {
    return json::record<TokenRequest>("TokenRequest", json::required("grant_type", &TokenRequest::grant_type),
                                      json::required("code", &TokenRequest::code),
                                      json::required("code_verifier", &TokenRequest::code_verifier),
                                      json::required("client_id", &TokenRequest::client_id),
                                      json::required("redirect_uri", &TokenRequest::redirect_uri));
  }
};

inline constexpr const char* kSignInFailed = "Corvanta ID could not complete sign-in. Please try again.";

std::string token_request_body(std::string_view code, std::string_view verifier);
// The sentence for a refused exchange, from its body.
std::string refused_exchange_sentence(std::string_view body);
// A 2xx answer's body read as a session that expires `now` + expires_in.
std::expected<StoredSession, std::string> session_from_token_body(std::string_view body, std::uint64_t now);
// Bytes that are not UTF-8 become U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// Sends the exchange (blocking) and reads its answer into a session; the
// sentence of the failure otherwise.
std::expected<StoredSession, std::string> run_token_exchange(const std::string& identity_origin,
                                                             const std::string& code, const std::string& verifier);

// The exchange task: stores the session and reports the outcome.
runtime::Task<void> exchange_authorization_code(host::AppHost app, std::string code, std::string verifier);

}  // namespace parvello::corvanta_id

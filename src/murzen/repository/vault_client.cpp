#include "src/murzen/repository/vault_client.h"

#include <chrono>

#include "platform/text/text.h"
#include "platform/text/utf8.h"
#include "platform/url/url.h"

namespace parvello::murzen {

namespace {

constexpr std::size_t kRefusedBodyChars = 300;

VaultError unreachable() { return VaultError::malformed(vault_text::kUnreachable); }

}  // namespace

std::expected<VaultClient, VaultError> vault_client(std::string base_url, std::string api_key,
                                                    std::string access_token, std::string user_id) {
  http::ClientOptions options;
  options.timeout = std::chrono::seconds(20);
  options.max_body_size = 64u << 20;  // a server cannot make a vault read hold more
  auto http_client = http::Client::create(std::move(options));
  if (!http_client) return std::unexpected(VaultError::malformed(vault_text::kClientNotCreated));
  return VaultClient{std::move(base_url), std::move(api_key), std::move(access_token), std::move(user_id),
                     std::move(*http_client)};
}

std::expected<std::string, VaultError> table_url(const VaultClient& client, std::string_view table) {
  auto parsed = url::parse(client.base_url + "/rest/v1/" + std::string(table));
  if (!parsed) return std::unexpected(VaultError::malformed(vault_text::kEndpointNotConfigured));
  return parsed->href();
}

http::Request authorize_request(const VaultClient& client, http::Method method, std::string url) {
  http::Request request;
  request.method = method;
  request.url = std::move(url);
  request.headers.push_back({"apikey", client.api_key});
  request.headers.push_back(http::bearer_authorization(client.access_token));
  return request;
}

std::string encode_query(const QueryPairs& pairs) {
  std::string out;
  for (const auto& [key, value] : pairs) {
    if (!out.empty()) out += '&';
    out += url::form_urlencode(key);
    out += '=';
    out += url::form_urlencode(value);
  }
  return out;
}

std::expected<std::string, VaultError> read_body(const VaultClient& client, std::string_view table,
                                                 const QueryPairs& pairs) {
  auto base = table_url(client, table);
  if (!base) return std::unexpected(std::move(base.error()));
  const http::Request request = authorize_request(client, http::Method::Get, *base + "?" + encode_query(pairs));
  std::string body;
  int head = 0;
  // The body of a refused read is never read: the head decides.
  auto status = client.http_client.stream(
      request,
      [&head](int code) {
        head = code;
        return code >= 200 && code <= 299;
      },
      [&body](std::span<const std::uint8_t> chunk) {
        body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        return true;
      });
  if (!status) {
    // A 2xx head whose body then broke off is a body that could not be read.
    const bool timed_out = status.error().kind == http::ErrorKind::Timeout;
    if (!timed_out && head >= 200 && head <= 299) return std::unexpected(VaultError::malformed(vault_text::kUnreadableResponse));
    return std::unexpected(unreachable());
  }
  const int code = *status;
  if (code >= 200 && code <= 299) return body;
  switch (code) {
    case 401:
      return std::unexpected(VaultError::malformed(vault_text::kSessionExpired));
    case 403:
      return std::unexpected(VaultError::malformed(vault_text::kRefusedForAccount));
    case 404:
      return std::unexpected(VaultError::malformed(vault_text::kNotAvailable));
    default:
      return std::unexpected(unreachable());
  }
}

std::expected<void, VaultError> insert_row(const VaultClient& client, const std::string& url,
                                           std::string row_json) {
  http::Request request = authorize_request(client, http::Method::Post, url);
  request.headers.push_back({"Prefer", "return=minimal"});
  request.headers.push_back({"Content-Type", "application/json"});
  request.body = std::move(row_json);
  auto response = client.http_client.send(request);
  if (!response) return std::unexpected(unreachable());
  if (response->success()) return {};
  const std::string text = text::to_utf8_lossy(response->body);
  return std::unexpected(VaultError::refused(static_cast<std::uint16_t>(response->status),
                                             std::string(text::truncate_chars(text, kRefusedBodyChars))));
}

}  // namespace parvello::murzen

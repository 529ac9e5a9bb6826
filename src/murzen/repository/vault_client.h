// One command's access to the hosted backend's REST tables under
// "/rest/v1/". A client is built fresh for each command and dropped with it;
// nothing of it (token, connections, answers) outlives the command. Every
// call here blocks: the commands run it on the runtime's blocking pool.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/http/http_client.h"
#include "platform/json/json.h"
#include "src/murzen/repository/vault_error.h"

namespace parvello::murzen {

struct VaultClient {
  std::string base_url;      // the backend's origin, no trailing slash
  std::string api_key;       // the publishable key, sent as `apikey`
  std::string access_token;  // the session's bearer token
  std::string user_id;
  http::Client http_client;  // 20 s total, bodies up to 64 MiB, no User-Agent
};

using QueryPairs = std::vector<std::pair<std::string_view, std::string>>;

// The HTTP client with its one setting; "the vault client could not be
// created" when it cannot be built (both texts are dropped then).
std::expected<VaultClient, VaultError> vault_client(std::string base_url, std::string api_key,
                                                    std::string access_token, std::string user_id);

// "{base}/rest/v1/{table}", parsed; "the vault endpoint is not configured"
// when it does not parse.
std::expected<std::string, VaultError> table_url(const VaultClient& client, std::string_view table);

// `apikey`, then `Authorization: Bearer`.
http::Request authorize_request(const VaultClient& client, http::Method method, std::string url);

// "k=v&k=v", form-encoded (upper-case hex, "+" for a space).
std::string encode_query(const QueryPairs& pairs);

// GET with the pairs; the body of a 2xx answer, or the error its status
// stands for (the body of any other status is never read).
std::expected<std::string, VaultError> read_body(const VaultClient& client, std::string_view table,
                                                 const QueryPairs& pairs);

// The rows of a 2xx answer: a JSON array of `Row` records and nothing after
// it; anything else is "the vault returned an unreadable response".
template <class Row>
std::expected<std::vector<Row>, VaultError> read_rows(const VaultClient& client, std::string_view table,
                                                      const QueryPairs& pairs) {
  auto body = read_body(client, table, pairs);
  if (!body) return std::unexpected(std::move(body.error()));
  auto rows = json::read<std::vector<Row>>(*body);
  if (!rows) return std::unexpected(VaultError::malformed(vault_text::kUnreadableResponse));
  return std::move(*rows);
}

// POSTs one compact JSON object with `Prefer: return=minimal`. A non-2xx
// answer is Refused with the status and the first 300 characters of the
// body, read as UTF-8 with invalid sequences replaced.
std::expected<void, VaultError> insert_row(const VaultClient& client, const std::string& url,
                                           std::string row_json);

}  // namespace parvello::murzen

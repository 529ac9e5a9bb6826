// The vault's hosted backend for the suites: PostgreSQL 15 + PostgREST
// (tests/peers) with the three vault tables under row security on the JWT's
// `sub`, HS256 tokens signed with a per-run secret, and the other client's
// side: making the vault, approving a device and writing items.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/crypto/encoding.h"
#include "platform/crypto/hash.h"
#include "platform/crypto/random.h"
#include "platform/json/json.h"
#include "src/murzen/repository/bytea.h"
#include "src/murzen/testing/other_client.h"
#include "tests/peers/postgrest_server.h"
#include "tests/murzen/vault_schema.h"

namespace parvello::murzen::testing {

// The vault's tables, from tests/murzen/vault_schema.sql (one copy for the
// C++ suites and the desktop run).
inline constexpr const char* kVaultSchema = kVaultSchemaSql;

inline std::string random_secret() {
  std::vector<std::uint8_t> bytes(32);
  (void)crypto::system_random().fill(bytes);
  return crypto::base64url_encode(bytes);
}

inline std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

inline std::array<std::uint8_t, 32> hmac_sha256(std::string_view key, std::string_view message) {
  std::vector<std::uint8_t> k = bytes_of(key);
  if (k.size() > 64) {
    auto d = crypto::sha256(k);
    k.assign(d.begin(), d.end());
  }
  k.resize(64, 0);
  std::vector<std::uint8_t> inner(64), outer(64);
  for (std::size_t i = 0; i < 64; ++i) {
    inner[i] = k[i] ^ 0x36;
    outer[i] = k[i] ^ 0x5c;
  }
  inner.insert(inner.end(), message.begin(), message.end());
  const auto inner_digest = crypto::sha256(inner);
  outer.insert(outer.end(), inner_digest.begin(), inner_digest.end());
  return crypto::sha256(outer);
}

// An HS256 token PostgREST accepts for `user_id`, expiring at `exp`.
inline std::string make_jwt(const std::string& secret, const std::string& user_id, std::int64_t exp) {
  const std::string header = crypto::base64url_encode(bytes_of(R"({"alg":"HS256","typ":"JWT"})"));
  const std::string payload = crypto::base64url_encode(
      bytes_of(R"({"sub":")" + user_id + R"(","role":"authenticated","exp":)" + std::to_string(exp) + "}"));
  const std::string signing_input = header + "." + payload;
  const auto mac = hmac_sha256(secret, signing_input);
  return signing_input + "." + crypto::base64url_encode(mac);
}

inline std::int64_t unix_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

inline std::string sql_bytea(std::span<const std::uint8_t> bytes) {
  return "'" + encode_bytea(bytes) + "'::bytea";
}

// The backend with the vault tables, and what other clients of the vault do.
class VaultBackend {
 public:
  VaultBackend() : secret_(random_secret()), server_({.jwt_secret = secret_, .schema_sql = kVaultSchema}) {}

  bool ready() const { return server_.ready(); }
  parvello::testing::PostgrestServer& server() { return server_; }
  std::string token(const std::string& user_id, std::int64_t lifetime_s = 3600) const {
    return make_jwt(secret_, user_id, unix_now() + lifetime_s);
  }

  // The personal vault of `owner` with a fresh access key and vault key.
  bool make_vault(const std::string& vault_id, const std::string& owner) {
    access_key = random_key();
    vault_key = random_key();
    auto wrapped = seal(access_key.span(), vault_key.span(), "murzen:vault:" + vault_id);
    return server_.sql("insert into public.murzen_vaults (id, owner_id, wrapped_vault_key) values ('" + vault_id +
                       "', '" + owner + "', " + sql_bytea(wrapped) + ");");
  }

  // Approves a device: its row becomes active with the access key wrapped
  // for its public key as stored.
  bool approve_device(const std::string& device_id, std::span<const std::uint8_t> public_key) {
    auto wrapped = wrap_access_key(access_key, public_key, device_id);
    return server_.sql("update public.murzen_devices set status = 'active', wrapped_ak = " + sql_bytea(wrapped) +
                       " where id = '" + device_id + "';");
  }

  // One item row; `damage` flips a byte of its wrapped key.
  bool add_item(const std::string& vault_id, const std::string& owner, const std::string& item_id,
                const std::string& payload_json, bool short_form = false, bool damage = false,
                bool deleted = false) {
    auto columns = make_item(vault_key, item_id, payload_json, 1, short_form);
    if (damage) columns.wrapped_item_key.back() ^= 1;
    return server_.sql("insert into public.murzen_items (id, vault_id, owner_id, nonce, ciphertext, "
                       "wrapped_item_key, deleted_at) values ('" +
                       item_id + "', '" + vault_id + "', '" + owner + "', " + sql_bytea(columns.nonce) + ", " +
                       sql_bytea(columns.ciphertext) + ", " + sql_bytea(columns.wrapped_item_key) + ", " +
                       (deleted ? "now()" : "null") + ");");
  }

  VaultKey access_key;
  VaultKey vault_key;

 private:
  std::string secret_;
  parvello::testing::PostgrestServer server_;
};

}  // namespace parvello::murzen::testing

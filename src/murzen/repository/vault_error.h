// The error of every vault operation. Its Display text is what the
// interface shows, so the texts here are the product's own sentences.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace parvello::murzen {

class VaultError {
 public:
  enum class Kind { Malformed, Undecryptable, UnsupportedKeyType, RandomUnavailable, Refused };

  static VaultError malformed(std::string detail) { return {Kind::Malformed, std::move(detail), 0}; }
  static VaultError undecryptable() { return {Kind::Undecryptable, {}, 0}; }
  static VaultError unsupported_key_type(std::string detail) {
    return {Kind::UnsupportedKeyType, std::move(detail), 0};
  }
  static VaultError random_unavailable() { return {Kind::RandomUnavailable, {}, 0}; }
  // `body` is already cut to its first 300 characters.
  static VaultError refused(std::uint16_t status, std::string body) {
    return {Kind::Refused, std::move(body), status};
  }

  Kind kind() const noexcept { return kind_; }
  // The detail of Malformed and UnsupportedKeyType, the body of Refused.
  const std::string& detail() const noexcept { return detail_; }
  std::uint16_t status() const noexcept { return status_; }
  std::string display() const;

  bool operator==(const VaultError&) const = default;

 private:
  VaultError(Kind kind, std::string detail, std::uint16_t status)
      : kind_(kind), detail_(std::move(detail)), status_(status) {}
  Kind kind_;
  std::string detail_;
  std::uint16_t status_;
};

// The fixed details of Malformed, kept together.
namespace vault_text {
inline constexpr const char* kClientNotCreated = "the vault client could not be created";
inline constexpr const char* kEndpointNotConfigured = "the vault endpoint is not configured";
inline constexpr const char* kUnreachable = "the vault could not be reached";
inline constexpr const char* kSessionExpired = "your Corvanta ID session has expired. Sign in again.";
inline constexpr const char* kRefusedForAccount = "the vault refused that request for this account";
inline constexpr const char* kNotAvailable = "the vault is not available";
inline constexpr const char* kUnreadableResponse = "the vault returned an unreadable response";
inline constexpr const char* kByteaOdd = "bytea had an odd number of hex digits";
inline constexpr const char* kByteaNotHex = "bytea was not hex";
inline constexpr const char* kNonceLength = "an item nonce was not 12 or 24 bytes";
inline constexpr const char* kCiphertextShort = "an item ciphertext was too short";
inline constexpr const char* kNewCiphertextShort = "a new item ciphertext was too short";
inline constexpr const char* kKeyLength = "a key was not 32 bytes";
inline constexpr const char* kWrappedTooShort = "a wrapped value was too short";
inline constexpr const char* kVaultLocked = "the vault is locked";
inline constexpr const char* kDeviceKeyTooShort = "a wrapped device key was too short";
inline constexpr const char* kX25519 = "this device was enrolled with the X25519 scheme, which this client cannot unwrap";
inline constexpr const char* kUnknownScheme = "unknown device key scheme";
inline constexpr const char* kInvalidEphemeral = "the wrapped key's ephemeral point is invalid";
}  // namespace vault_text

}  // namespace parvello::murzen

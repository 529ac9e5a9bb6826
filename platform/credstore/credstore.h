#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/crypto/secret.h"

namespace parvello::credstore {

enum class ErrorKind {
  PlatformFailure,  // the store failed at its task
  NoStorageAccess,  // the store cannot be reached at all
  NoEntry,          // no entry of that service and name
  BadEncoding,      // a secret that is not text
  TooLong,          // an attribute beyond the store's limit
  Invalid,          // an attribute the store refuses
};

// A failure of the credential store. Its description is what the callers
// put into their sentences after ": ".
class Error {
 public:
  static Error platform_failure(std::string detail);
  static Error no_storage_access(std::string detail);
  static Error no_entry();
  static Error bad_encoding();
  static Error too_long(std::string attribute, std::size_t limit);
  static Error invalid(std::string attribute, std::string reason);

  ErrorKind kind() const noexcept { return kind_; }
  std::string description() const;

 private:
  Error(ErrorKind kind, std::string first, std::string second, std::size_t limit = 0)
      : kind_(kind), first_(std::move(first)), second_(std::move(second)), limit_(limit) {}
  ErrorKind kind_;
  std::string first_;
  std::string second_;
  std::size_t limit_;
};

// The secret is kept as UTF-16 (little-endian, no terminating zero) in at
// most this many bytes, so a text may be 1280 UTF-16 code units long.
inline constexpr std::size_t kMaxSecretBytes = 2560;

// Where the secrets live. Backends keep the secret's stored bytes and know
// nothing of its encoding; every call may block.
class Backend {
 public:
  virtual ~Backend() = default;
  // Whether the store can be reached for this entry; nothing is looked up.
  virtual std::expected<void, Error> open(const std::string& service, const std::string& name) = 0;
  // Creates the entry or replaces its secret.
  virtual std::expected<void, Error> write(const std::string& service, const std::string& name,
                                           std::span<const std::uint8_t> secret) = 0;
  // NoEntry when there is none.
  virtual std::expected<crypto::SecretBytes, Error> read(const std::string& service, const std::string& name) = 0;
  // NoEntry when there is none.
  virtual std::expected<void, Error> remove(const std::string& service, const std::string& name) = 0;
};

// One credential, named by service and entry name.
class Entry {
 public:
  // Fails with Invalid for a name that is empty or not UTF-8 text, and with
  // the backend's error when the store cannot be reached.
  static std::expected<Entry, Error> open(std::shared_ptr<Backend> store, std::string service, std::string name);

  // Stores the text as the secret, replacing an earlier one. A text that is
  // not UTF-8 is BadEncoding; one longer than 1280 UTF-16 code units is
  // TooLong and leaves the entry as it was.
  std::expected<void, Error> write(std::string_view secret) const;
  // The secret text, or none when the entry does not exist. Stored bytes
  // that are not UTF-16 text are BadEncoding.
  std::expected<std::optional<std::string>, Error> read() const;
  // Deletes the entry. Gives whether there was one: a missing entry is no
  // failure.
  std::expected<bool, Error> remove() const;

  const std::string& service() const noexcept { return service_; }
  const std::string& name() const noexcept { return name_; }

 private:
  Entry(std::shared_ptr<Backend> store, std::string service, std::string name)
      : store_(std::move(store)), service_(std::move(service)), name_(std::move(name)) {}
  std::shared_ptr<Backend> store_;
  std::string service_;
  std::string name_;
};

// The stored form of a secret text, and back. Exposed for the backends'
// tests.
std::expected<crypto::SecretBytes, Error> encode_secret(std::string_view text);
std::expected<std::string, Error> decode_secret(std::span<const std::uint8_t> stored);

}  // namespace parvello::credstore

#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/credstore/credstore.h"

namespace parvello::credstore {

// The desktop's credential store: the Secret Service on the session bus
// (a running keyring daemon). Entries are items of the default collection,
// found by their service and account attributes. When no Secret Service can
// be reached, every entry fails to open with NoStorageAccess; there is no
// fallback to a file.
class SecretServiceStore final : public Backend {
 public:
  // Uses the session bus of the environment (DBUS_SESSION_BUS_ADDRESS).
  // Entries carry the schema "<identifier>.Credential", the identifier
  // being the application's, given by the application.
  explicit SecretServiceStore(const std::string& identifier);
  ~SecretServiceStore() override;
  SecretServiceStore(const SecretServiceStore&) = delete;
  SecretServiceStore& operator=(const SecretServiceStore&) = delete;

  std::expected<void, Error> open(const std::string& service, const std::string& name) override;
  std::expected<void, Error> write(const std::string& service, const std::string& name,
                                   std::span<const std::uint8_t> secret) override;
  std::expected<crypto::SecretBytes, Error> read(const std::string& service, const std::string& name) override;
  std::expected<void, Error> remove(const std::string& service, const std::string& name) override;

 private:
  struct Schema;
  struct Connection;
  // Connects on first use, and again after a failed attempt.
  std::expected<Connection*, Error> connect();
  // After the bus went away, so that the next call connects afresh.
  void forget_if_closed();

  std::unique_ptr<Schema> schema_;
  std::mutex mutex_;  // one call at a time; also guards the connection
  std::unique_ptr<Connection> connection_;
};

}  // namespace parvello::credstore

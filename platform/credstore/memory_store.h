#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "platform/credstore/credstore.h"

namespace parvello::credstore {

// A credential store in memory, for tests: the same rules as the real one,
// and any operation can be made to fail.
class MemoryStore final : public Backend {
 public:
  enum class Operation { Open, Write, Read, Remove };

  // The next call of the operation fails with the error, once.
  void fail_next(Operation operation, Error error);
  // Every call of the operation fails with the error until cleared.
  void fail_always(Operation operation, Error error);
  void clear_failures();

  // The stored bytes of an entry, to look at the encoding or to plant bytes
  // that are not text.
  std::optional<std::vector<std::uint8_t>> stored(const std::string& service, const std::string& name) const;
  void put_stored(const std::string& service, const std::string& name, std::vector<std::uint8_t> bytes);
  std::size_t size() const;

  std::expected<void, Error> open(const std::string& service, const std::string& name) override;
  std::expected<void, Error> write(const std::string& service, const std::string& name,
                                   std::span<const std::uint8_t> secret) override;
  std::expected<crypto::SecretBytes, Error> read(const std::string& service, const std::string& name) override;
  std::expected<void, Error> remove(const std::string& service, const std::string& name) override;

 private:
  std::optional<Error> injected(Operation operation);

  struct Failure {
    Error error;
    bool always;
  };
  mutable std::mutex mutex_;
  std::map<std::pair<std::string, std::string>, crypto::SecretBytes> entries_;
  std::map<Operation, Failure> failures_;
};

}  // namespace parvello::credstore

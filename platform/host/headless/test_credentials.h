// The credential store of the test tool: entries in memory, any entry's next
// open, read, write or delete made to fail on request, and the outside
// services' addresses a test points the application at. Both are stored in
// the application's managed state before start-up, so they win over the
// desktop's Secret Service and the build's addresses.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

#include "platform/credstore/memory_store.h"

namespace parvello::host::headless {

class TestCredentialStore final : public credstore::Backend {
 public:
  enum class Operation { Open, Read, Write, Delete };
  // The entry's next call of the operation fails with a platform failure.
  void fail_next(const std::string& service, const std::string& name, Operation operation);
  credstore::MemoryStore& memory() { return memory_; }

  std::expected<void, credstore::Error> open(const std::string& service, const std::string& name) override;
  std::expected<void, credstore::Error> write(const std::string& service, const std::string& name,
                                              std::span<const std::uint8_t> secret) override;
  std::expected<crypto::SecretBytes, credstore::Error> read(const std::string& service, const std::string& name) override;
  std::expected<void, credstore::Error> remove(const std::string& service, const std::string& name) override;

 private:
  bool take_failure(const std::string& service, const std::string& name, Operation operation);
  std::mutex mutex_;
  std::set<std::tuple<std::string, std::string, Operation>> failures_;
  credstore::MemoryStore memory_;
};

}  // namespace parvello::host::headless

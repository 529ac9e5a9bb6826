/*
 * Puts a layer over an in-memory credential store that makes chosen calls fail. fail_next records
 * a service, a name and an operation; each store call first asks take_failure, which uses up a
 * matching record, and on a match the injected error is returned without touching memory_. mutex_
 * guards the failure records only and is released before memory_ is called.
 */
#include "platform/host/headless/test_credentials.h"

namespace parvello::host::headless {

namespace {
credstore::Error injected() { return credstore::Error::platform_failure("injected failure"); }
}  // namespace

void TestCredentialStore::fail_next(const std::string& service, const std::string& name, Operation operation) {
  std::lock_guard lock(mutex_);
  // The records form a set: arming the same triple twice before it is used still causes one
  // failure.
  failures_.insert({service, name, operation});
}

bool TestCredentialStore::take_failure(const std::string& service, const std::string& name, Operation operation) {
  std::lock_guard lock(mutex_);
  // Checking and consuming are one step under the lock, so two threads cannot both take the same
  // failure.
  return failures_.erase({service, name, operation}) > 0;
}

std::expected<void, credstore::Error> TestCredentialStore::open(const std::string& service, const std::string& name) {
  if (take_failure(service, name, Operation::Open)) return std::unexpected(injected());
  return memory_.open(service, name);
}

std::expected<void, credstore::Error> TestCredentialStore::write(const std::string& service, const std::string& name,
                                                                 std::span<const std::uint8_t> secret) {
  if (take_failure(service, name, Operation::Write)) return std::unexpected(injected());
  return memory_.write(service, name, secret);
}

std::expected<crypto::SecretBytes, credstore::Error> TestCredentialStore::read(const std::string& service,
                                                                               const std::string& name) {
  if (take_failure(service, name, Operation::Read)) return std::unexpected(injected());
  return memory_.read(service, name);
}

std::expected<void, credstore::Error> TestCredentialStore::remove(const std::string& service, const std::string& name) {
  if (take_failure(service, name, Operation::Delete)) return std::unexpected(injected());
  return memory_.remove(service, name);
}

}  // namespace parvello::host::headless

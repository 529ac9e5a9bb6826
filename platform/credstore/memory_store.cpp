/*
 * Keeps entries in a map from service and name to stored bytes, beside a second map of failures
 * that a test has set up. The four backend operations take the mutex and look for a failure before
 * they touch the entries, so a forced failure leaves the data as it was. The calls that plant,
 * show or count entries ignore those failures.
 */
#include "platform/credstore/memory_store.h"

namespace parvello::credstore {

void MemoryStore::fail_next(Operation operation, Error error) {
  std::lock_guard lock(mutex_);
  // There is one slot for each operation, so a later setting replaces an earlier one, whether it
  // was for once or for always.
  failures_.insert_or_assign(operation, Failure{std::move(error), false});
}

void MemoryStore::fail_always(Operation operation, Error error) {
  std::lock_guard lock(mutex_);
  failures_.insert_or_assign(operation, Failure{std::move(error), true});
}

void MemoryStore::clear_failures() {
  std::lock_guard lock(mutex_);
  failures_.clear();
}

// The caller must already hold the mutex, which can't be locked twice by one thread. A failure set
// for one call is removed as it is handed out.
std::optional<Error> MemoryStore::injected(Operation operation) {
  auto it = failures_.find(operation);
  if (it == failures_.end()) return std::nullopt;
  // Copied first, because erasing the element destroys the error inside it.
  Error error = it->second.error;
  if (!it->second.always) failures_.erase(it);
  return error;
}

std::optional<std::vector<std::uint8_t>> MemoryStore::stored(const std::string& service,
                                                             const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find({service, name});
  if (it == entries_.end()) return std::nullopt;
  // A copy, so the result stays good after the lock is released and the entry changes.
  return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
}

void MemoryStore::put_stored(const std::string& service, const std::string& name, std::vector<std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  // Takes the bytes as they are, without encoding or a length check.
  entries_.insert_or_assign({service, name}, crypto::SecretBytes(bytes.begin(), bytes.end()));
}

std::size_t MemoryStore::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

// The names are ignored: an entry that doesn't exist yet can still be opened.
std::expected<void, Error> MemoryStore::open(const std::string&, const std::string&) {
  std::lock_guard lock(mutex_);
  if (auto error = injected(Operation::Open)) return std::unexpected(std::move(*error));
  return {};
}

std::expected<void, Error> MemoryStore::write(const std::string& service, const std::string& name,
                                              std::span<const std::uint8_t> secret) {
  std::lock_guard lock(mutex_);
  if (auto error = injected(Operation::Write)) return std::unexpected(std::move(*error));
  entries_.insert_or_assign({service, name}, crypto::SecretBytes(secret.begin(), secret.end()));
  return {};
}

std::expected<crypto::SecretBytes, Error> MemoryStore::read(const std::string& service, const std::string& name) {
  std::lock_guard lock(mutex_);
  if (auto error = injected(Operation::Read)) return std::unexpected(std::move(*error));
  auto it = entries_.find({service, name});
  if (it == entries_.end()) return std::unexpected(Error::no_entry());
  return it->second;
}

std::expected<void, Error> MemoryStore::remove(const std::string& service, const std::string& name) {
  std::lock_guard lock(mutex_);
  if (auto error = injected(Operation::Remove)) return std::unexpected(std::move(*error));
  // Erase gives the number of entries removed, so zero means there was none.
  if (entries_.erase({service, name}) == 0) return std::unexpected(Error::no_entry());
  return {};
}

}  // namespace parvello::credstore

// Tests: a memory credential store with the sign-in's entries at hand, and a
// fixed wall clock.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/clock/clock.h"
#include "platform/credstore/memory_store.h"
#include "src/corvanta_id/identity_settings.h"

namespace parvello::corvanta_id::testing {

struct Store {
  std::shared_ptr<credstore::MemoryStore> memory = std::make_shared<credstore::MemoryStore>();
  CredentialBackend backend() const { return memory; }
  std::optional<std::string> read(const char* name) const {
    auto entry = credstore::Entry::open(memory, kCredentialService, name);
    auto text = entry->read();
    return text ? *text : std::nullopt;
  }
  void write(const char* name, const std::string& text) const {
    (void)credstore::Entry::open(memory, kCredentialService, name)->write(text);
  }
};

// Installs a wall clock at `unix_secs` for the test's lifetime.
struct FixedClock {
  explicit FixedClock(std::int64_t unix_secs)
      : clock(std::make_shared<clock::ManualClock>(unix_secs * 1000)), scope(clock) {}
  std::shared_ptr<clock::ManualClock> clock;
  clock::ScopedClock scope;
};

}  // namespace parvello::corvanta_id::testing

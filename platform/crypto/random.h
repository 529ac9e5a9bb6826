#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <span>
#include <vector>

#include "platform/crypto/error.h"

namespace parvello::crypto {

// A source of secure random bytes. Production code takes it by reference so
// tests can hand in a source that fails or gives chosen bytes.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  // Fills the whole buffer or fails with CryptoError::RandomUnavailable; on
  // failure the buffer holds zeros.
  virtual std::expected<void, CryptoError> fill(std::span<std::uint8_t> out) noexcept = 0;
};

// The operating system's generator: getrandom(2), falling back to
// /dev/urandom where the system call is missing or filtered.
class SystemRandom final : public RandomSource {
 public:
  std::expected<void, CryptoError> fill(std::span<std::uint8_t> out) noexcept override;
};

// The process-wide system source. Safe to call from several threads.
RandomSource& system_random() noexcept;

// A source for tests: hands out the queued bytes in order and fails where a
// failure was queued or when the queue runs dry.
class ScriptedRandom final : public RandomSource {
 public:
  void push_bytes(std::span<const std::uint8_t> bytes);
  void push_failure();
  std::expected<void, CryptoError> fill(std::span<std::uint8_t> out) noexcept override;
  std::size_t calls() const noexcept { return calls_; }

 private:
  struct Step {
    bool failure = false;
    std::vector<std::uint8_t> bytes;
  };
  std::deque<Step> steps_;
  std::size_t calls_ = 0;
};

}  // namespace parvello::crypto

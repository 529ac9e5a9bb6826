#pragma once
// Wall time and monotonic time for the whole program, read through one
// replaceable clock so that tests and the headless backend can run on
// virtual time.
//
// Code reads time only through now_unix_ms(), now_unix_secs() and
// monotonic_now() (or a Clock it was handed), never from the system
// directly; otherwise virtual time cannot reach it.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

namespace parvello::clock {

// An instant of a monotonic clock: only differences between two instants
// of the same clock mean anything, and setting the system time never moves
// it.
using Instant = std::chrono::steady_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  // Wall time in milliseconds since 1970-01-01 UTC, rounded down; negative
  // when the clock reads a time before 1970.
  virtual std::int64_t wall_unix_ms() const = 0;
  virtual Instant monotonic_now() const = 0;
};

// The operating system's clocks.
class SystemClock final : public Clock {
 public:
  std::int64_t wall_unix_ms() const override;
  Instant monotonic_now() const override;
};

// A clock that moves only when told to; safe to read and move from any
// thread. Its monotonic instants start at the clock's epoch.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(std::int64_t wall_unix_ms = 0) : wall_ns_(wall_unix_ms * 1'000'000) {}

  std::int64_t wall_unix_ms() const override;
  Instant monotonic_now() const override { return Instant(std::chrono::nanoseconds(mono_ns_.load())); }

  // Moves both clocks forward.
  void advance(std::chrono::nanoseconds by);
  // Sets the wall clock alone, as a change of the system time would.
  void set_wall_unix_ms(std::int64_t ms) { wall_ns_.store(ms * 1'000'000); }

 private:
  std::atomic<std::int64_t> wall_ns_;
  std::atomic<std::int64_t> mono_ns_{0};
};

// The clock in use: the system clock unless one has been installed.
std::shared_ptr<const Clock> current_clock();

// Current wall time in Unix milliseconds, 0 before 1970.
std::uint64_t now_unix_ms();
// Current wall time in whole Unix seconds, 0 before 1970.
std::uint64_t now_unix_secs();
// Whether the wall clock reads a time before 1970 (callers that must
// refuse such a clock instead of reading it as 0).
bool wall_clock_before_1970();
Instant monotonic_now();

// Installs a clock for the whole process for its lifetime and puts the
// previous one back afterwards. Overrides nest; end them in reverse order.
// Readers on other threads see either clock, never a torn one, and a clock
// stays alive while a reader still uses it.
class ScopedClock {
 public:
  explicit ScopedClock(std::shared_ptr<const Clock> clock);
  ~ScopedClock();
  ScopedClock(const ScopedClock&) = delete;
  ScopedClock& operator=(const ScopedClock&) = delete;

 private:
  std::shared_ptr<const Clock> previous_;
};

}  // namespace parvello::clock

#include "platform/clock/clock.h"

#include <mutex>
#include <utility>

namespace parvello::clock {
namespace {

// Rounds towards minus infinity, so 0.5 ms before 1970 reads as -1 ms.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if (a % b != 0 && a < 0) --q;
  return q;
}

// The installed clock; null means the system clock. A plain lock rather than
// an atomic shared pointer: libstdc++ 12's atomic<shared_ptr> hides its
// locking from the thread sanitizer.
struct Installed {
  std::mutex mutex;
  std::shared_ptr<const Clock> clock;
};

Installed& installed() {
  static Installed slot;
  return slot;
}

const std::shared_ptr<const Clock>& system_clock() {
  static const std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();
  return clock;
}

}  // namespace

std::int64_t SystemClock::wall_unix_ms() const {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return floor_div(std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count(), 1'000'000);
}

Instant SystemClock::monotonic_now() const { return std::chrono::steady_clock::now(); }

std::int64_t ManualClock::wall_unix_ms() const { return floor_div(wall_ns_.load(), 1'000'000); }

void ManualClock::advance(std::chrono::nanoseconds by) {
  mono_ns_.fetch_add(by.count());
  wall_ns_.fetch_add(by.count());
}

std::shared_ptr<const Clock> current_clock() {
  Installed& slot = installed();
  std::unique_lock lock(slot.mutex);
  if (slot.clock) return slot.clock;
  lock.unlock();
  return system_clock();
}

std::uint64_t now_unix_ms() {
  const std::int64_t ms = current_clock()->wall_unix_ms();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

std::uint64_t now_unix_secs() { return now_unix_ms() / 1000; }

bool wall_clock_before_1970() { return current_clock()->wall_unix_ms() < 0; }

Instant monotonic_now() { return current_clock()->monotonic_now(); }

ScopedClock::ScopedClock(std::shared_ptr<const Clock> clock) {
  std::lock_guard lock(installed().mutex);
  previous_ = std::exchange(installed().clock, std::move(clock));
}

ScopedClock::~ScopedClock() {
  std::shared_ptr<const Clock> ending;  // released outside the lock
  std::lock_guard lock(installed().mutex);
  ending = std::exchange(installed().clock, std::move(previous_));
}

}  // namespace parvello::clock

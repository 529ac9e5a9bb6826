/*
 * Keeps a simulated clock and a map of callbacks ordered by deadline; `fire_next_due` and
 * `move_to` advance it. Callbacks run with `mutex_` released, because the one from
 * `sleep_blocking` locks it again. `awake_` counts sleepers that were woken and have not slept
 * again, and `woken_by` marks such a thread, so an owner can let them settle between fires.
 */
#include "platform/runtime/virtual_time.h"

#include <memory>

namespace parvello::runtime {

namespace {
// Set on a thread that a deadline woke until it sleeps again.
thread_local const VirtualTime* woken_by = nullptr;
}  // namespace

VirtualTime::VirtualTime(std::int64_t start_unix_ms) : start_unix_ms_(start_unix_ms) {}

std::int64_t VirtualTime::now_unix_ms() const {
  std::lock_guard lock(mutex_);
  auto ms = start_unix_ms_ + std::chrono::duration_cast<std::chrono::milliseconds>(now_).count();
  return ms < 0 ? 0 : ms;
}

std::int64_t VirtualTime::wall_unix_ms() const {
  std::lock_guard lock(mutex_);
  return start_unix_ms_ + std::chrono::duration_cast<std::chrono::milliseconds>(now_).count();
}

void VirtualTime::set_wall_unix_ms(std::int64_t ms) {
  std::lock_guard lock(mutex_);
  // Shifts only the origin: at 5 s of virtual time, setting 10000 stores 5000, and 5000 + 5000
  // reads back as 10000.
  start_unix_ms_ = ms - std::chrono::duration_cast<std::chrono::milliseconds>(now_).count();
}

clock::Instant VirtualTime::monotonic_now() const { return clock::Instant(monotonic()); }

std::chrono::nanoseconds VirtualTime::monotonic() const {
  std::lock_guard lock(mutex_);
  return now_;
}

void VirtualTime::schedule(std::chrono::nanoseconds delay, Fire fire) {
  std::unique_lock lock(mutex_);
  if (cancelled_) {
    lock.unlock();
    fire(false);
    return;
  }
  if (delay < std::chrono::nanoseconds::zero()) delay = std::chrono::nanoseconds::zero();
  // The sequence number breaks ties, so two callbacks due at 100 ms fire in the order they were
  // scheduled.
  deadlines_.emplace(std::make_pair(now_ + delay, sequence_++), std::move(fire));
}

bool VirtualTime::fire_next_due(std::chrono::nanoseconds limit) {
  Fire fire;
  {
    std::lock_guard lock(mutex_);
    if (deadlines_.empty()) return false;
    auto first = deadlines_.begin();
    if (first->first.first > limit) return false;
    // After `move_to` has passed a deadline, it fires late and the clock does not go back.
    if (first->first.first > now_) now_ = first->first.first;
    fire = std::move(first->second);
    deadlines_.erase(first);
  }
  changed_.notify_all();
  fire(true);
  return true;
}

void VirtualTime::move_to(std::chrono::nanoseconds limit) {
  {
    std::lock_guard lock(mutex_);
    if (limit > now_) now_ = limit;
  }
  changed_.notify_all();
}

std::size_t VirtualTime::pending() const {
  std::lock_guard lock(mutex_);
  return deadlines_.size();
}

std::optional<std::chrono::nanoseconds> VirtualTime::next_deadline() const {
  std::lock_guard lock(mutex_);
  if (deadlines_.empty()) return std::nullopt;
  // Negative when `move_to` has passed a deadline that has not fired.
  return deadlines_.begin()->first.first - now_;
}

void VirtualTime::cancel_all() {
  std::multimap<std::pair<std::chrono::nanoseconds, std::uint64_t>, Fire> waiting;
  {
    std::lock_guard lock(mutex_);
    cancelled_ = true;
    // Swapped under the lock that sets `cancelled_`, so a callback is either in this batch or
    // refused by `schedule`.
    waiting.swap(deadlines_);
  }
  changed_.notify_all();
  for (auto& [when, fire] : waiting) fire(false);
}

bool VirtualTime::sleep_blocking(std::chrono::nanoseconds delay) {
  struct Wake {
    bool done = false;
    bool fired = false;
  };
  auto wake = std::make_shared<Wake>();
  {
    std::lock_guard lock(mutex_);
    // Sleeping again settles the previous wake-up.
    if (woken_by == this) {
      woken_by = nullptr;
      --awake_;
    }
  }
  changed_.notify_all();
  schedule(delay, [this, wake](bool fired) {
    {
      std::lock_guard lock(mutex_);
      wake->done = true;
      wake->fired = fired;
      // Counted by the firing thread, so `wait_sleepers_settled` right after `fire_next_due`
      // already sees this sleeper, even if it has not run yet.
      if (fired) ++awake_;
    }
    changed_.notify_all();
  });
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return wake->done; });
  if (wake->fired) woken_by = this;
  return wake->fired;
}

std::size_t VirtualTime::awake_sleepers() const {
  std::lock_guard lock(mutex_);
  return awake_;
}

bool VirtualTime::wait_sleepers_settled(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return awake_ == 0; });
}

void VirtualTime::sleeper_done() {
  {
    std::lock_guard lock(mutex_);
    // Does nothing on a thread this clock did not wake, which keeps `awake_` from dropping below
    // zero.
    if (woken_by != this) return;
    woken_by = nullptr;
    --awake_;
  }
  changed_.notify_all();
}

}  // namespace parvello::runtime

#pragma once
// Virtual time for the headless backend: a wall clock and a monotonic clock
// that only move when the owner advances them, plus the deadlines waiting on
// them. Nothing here sleeps in real time.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>

#include "platform/clock/clock.h"

namespace parvello::runtime {

class VirtualTime final : public clock::Clock {
 public:
  using Fire = std::move_only_function<void(bool fired)>;

  // `start_unix_ms` is the wall time at virtual instant zero.
  explicit VirtualTime(std::int64_t start_unix_ms = 1'767'225'600'000);  // 2026-01-01

  std::int64_t now_unix_ms() const;  // 0 before 1970
  std::chrono::nanoseconds monotonic() const;  // since virtual instant zero

  // clock::Clock, so that code reading the process clock sees virtual time.
  std::int64_t wall_unix_ms() const override;
  clock::Instant monotonic_now() const override;

  // Calls `fire(true)` once virtual time reaches now + `delay` (from inside
  // `fire_next_due`), or `fire(false)` when `cancel_all` runs first.
  void schedule(std::chrono::nanoseconds delay, Fire fire);

  // Fires the earliest deadline not later than `limit` (virtual time after
  // the current instant), moving the clock to it. False when none is due.
  bool fire_next_due(std::chrono::nanoseconds limit);
  // Sets the wall clock alone, as a change of the system time would: the
  // monotonic clock and the deadlines stay where they are. May be before 1970.
  void set_wall_unix_ms(std::int64_t ms);
  // Moves the clock to `limit` without firing anything (after the due ones).
  void move_to(std::chrono::nanoseconds limit);
  // Number of deadlines still waiting.
  std::size_t pending() const;
  // The time left until the earliest deadline, if any.
  std::optional<std::chrono::nanoseconds> next_deadline() const;

  // Fires every waiting deadline with false; later schedules fire false at once.
  void cancel_all();

  // Blocks the calling (non-runtime) thread until virtual time has moved
  // `delay` forward. False when cancelled. Counted as a sleeper while asleep
  // so owners can tell an idle thread from one about to act.
  bool sleep_blocking(std::chrono::nanoseconds delay);
  // Threads woken by `fire_next_due` that have not gone back to sleep yet.
  std::size_t awake_sleepers() const;
  // Waits (in real time, at most `limit`) until every woken sleeper has gone
  // back to sleep or ended.
  bool wait_sleepers_settled(std::chrono::milliseconds limit);
  // A woken sleeper that will not sleep again reports this.
  void sleeper_done();

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::int64_t start_unix_ms_;
  std::chrono::nanoseconds now_{0};
  std::uint64_t sequence_ = 0;
  bool cancelled_ = false;
  std::size_t awake_ = 0;
  std::multimap<std::pair<std::chrono::nanoseconds, std::uint64_t>, Fire> deadlines_;
};

}  // namespace parvello::runtime

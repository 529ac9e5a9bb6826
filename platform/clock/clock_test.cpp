/*
 * Checks the process-wide clock functions against the operating system's time and on virtual time.
 * The virtual tests install a ManualClock through ScopedClock and read it back through the free
 * functions, so the lookup of the current clock is exercised too. That clock is shared by the
 * whole process, so a scope has to end before system time can be read again.
 */
#include "platform/clock/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace parvello::clock {
namespace {

using namespace std::chrono_literals;

TEST(Clock, SystemClockReadsTheSystemTime) {
  const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  const std::uint64_t now = now_unix_ms();
  const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
  // Both bounds are cut to whole milliseconds as the reading is, so they hold even when all three
  // fall in the same millisecond.
  EXPECT_GE(now, static_cast<std::uint64_t>(before));
  EXPECT_LE(now, static_cast<std::uint64_t>(after));
  EXPECT_FALSE(wall_clock_before_1970());
  const Instant a = monotonic_now();
  EXPECT_LE(a, monotonic_now());
}

TEST(Clock, WallReadingsBefore1970AreZero) {
  auto manual = std::make_shared<ManualClock>();
  ScopedClock scope(manual);
  struct Case {
    std::int64_t wall_ns;
    std::uint64_t ms, secs;
    bool before_1970;
  };
  const Case cases[] = {
      {0, 0, 0, false},
      {1'999'999, 1, 0, false},
      {1'700'000'123'456'000'789, 1'700'000'123'456, 1'700'000'123, false},
      {-1, 0, 0, true},  // a nanosecond before 1970 is before 1970
      {-86'400'000'000'000, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.wall_ns);
    // advance adds to the current wall time, so each case starts again from zero; set_wall_unix_ms
    // alone takes only whole milliseconds.
    manual->set_wall_unix_ms(0);
    manual->advance(std::chrono::nanoseconds(c.wall_ns));
    EXPECT_EQ(now_unix_ms(), c.ms);
    EXPECT_EQ(now_unix_secs(), c.secs);
    EXPECT_EQ(wall_clock_before_1970(), c.before_1970);
  }
}

TEST(Clock, ManualClockMovesOnlyWhenTold) {
  auto manual = std::make_shared<ManualClock>(1'000);
  ScopedClock scope(manual);
  const Instant start = monotonic_now();
  EXPECT_EQ(monotonic_now(), start);
  manual->advance(30s);
  EXPECT_EQ(now_unix_ms(), 31'000u);
  EXPECT_EQ(monotonic_now() - start, 30s);
  // Setting the wall clock back does not move monotonic time.
  manual->set_wall_unix_ms(5);
  EXPECT_EQ(now_unix_ms(), 5u);
  EXPECT_EQ(monotonic_now() - start, 30s);
  // The clock keeps nanoseconds: 5 ms becomes 5.5, then 6, so half milliseconds add up.
  manual->advance(500us);
  manual->advance(500us);
  EXPECT_EQ(now_unix_ms(), 6u);
}

TEST(Clock, OverridesNestAndRestore) {
  auto outer = std::make_shared<ManualClock>(100);
  auto inner = std::make_shared<ManualClock>(200);
  {
    ScopedClock a(outer);
    EXPECT_EQ(now_unix_ms(), 100u);
    {
      ScopedClock b(inner);
      EXPECT_EQ(now_unix_ms(), 200u);
      EXPECT_EQ(current_clock(), inner);
    }
    EXPECT_EQ(now_unix_ms(), 100u);
  }
  EXPECT_GT(now_unix_ms(), 1'600'000'000'000u);
}

TEST(Clock, ReadersOnOtherThreadsSurviveInstallAndRemoval) {
  std::atomic<bool> stop{false};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      while (!stop.load()) {
        const std::uint64_t ms = now_unix_ms();
        EXPECT_TRUE(ms == 42u || ms > 1'600'000'000'000u) << ms;
        (void)monotonic_now();
      }
    });
  }
  for (int i = 0; i < 2000; ++i) {
    // The scope owns the test's only lasting reference, so a reader may hold the last one once it
    // ends.
    ScopedClock scope(std::make_shared<ManualClock>(42));
  }
  // The readers loop until this is set, so it must precede the joins.
  stop = true;
  for (auto& t : readers) t.join();
}

}  // namespace
}  // namespace parvello::clock

/*
 * Exercises the runtime through its public calls: blocking jobs, sleeps, shutdown and random
 * bytes. The virtual-time order test has no workers and alternates `fire_next_due` with `poll`, so
 * its steps happen in a fixed order. Tests with workers synchronise through promises, futures or
 * atomics instead. Drop counts show when a task's frame is destroyed.
 */
#include "platform/runtime/runtime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <vector>

namespace parvello::runtime {
namespace {

using namespace std::chrono_literals;

// Records its destruction, the way an unanswered command would answer.
struct DropWitness {
  std::shared_ptr<std::atomic<int>> drops;
  explicit DropWitness(std::shared_ptr<std::atomic<int>> d) : drops(std::move(d)) {}
  // Leaves the source's pointer null, so moved-from witnesses count nothing and one witness adds
  // one drop however often it is moved.
  DropWitness(DropWitness&& other) noexcept : drops(std::move(other.drops)) {}
  ~DropWitness() {
    if (drops) ++*drops;
  }
};

TEST(Runtime, BlockingWorkHandsBackItsResultOrTheReasonThereIsNone) {
  Runtime rt({.workers = 2, .blocking_threads = 2, .virtual_time = nullptr, .random_fails = nullptr});
  std::promise<std::vector<std::string>> seen;
  // Coroutine lambdas take what they use as parameters: captures would die
  // with the temporary closure.
  rt.spawn([](Runtime& rt, std::promise<std::vector<std::string>>& seen) -> Task<void> {
    std::vector<std::string> out;
    auto ok = co_await rt.run_blocking([] { return 41 + 1; });
    out.push_back(ok ? std::to_string(*ok) : to_string(ok.error()));
    // The exception is caught on the pool thread and comes back as `Failed`, so it does not unwind
    // this coroutine.
    auto thrown = co_await rt.run_blocking([]() -> int { throw std::runtime_error("x"); });
    out.push_back(thrown ? "value" : to_string(thrown.error()));
    auto nothing = co_await rt.run_blocking([] {});
    out.push_back(nothing ? "void" : "error");
    seen.set_value(out);
  }(rt, seen));
  auto out = seen.get_future().get();
  EXPECT_EQ(out, (std::vector<std::string>{"42", "the blocking work failed", "void"}));
}

TEST(Runtime, ShortBlockingWorkRunsWhileSeveralLongWaitsHoldThePool) {
  // Declared before the runtime, which finishes its work before they go.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<int> answered;
  auto answer = answered.get_future();
  // The default pool has 16 threads, so eight holds leave eight free for the short job; a pool of
  // eight could leave it queued.
  Runtime rt;
  // Eight waits that last until released, like fetches from a server that
  // does not answer or dialogs left open.
  for (int i = 0; i < 8; ++i) {
    rt.spawn([](Runtime& rt, std::shared_future<void> released) -> Task<void> {
      // Named: g++ 12 mishandles a temporary with captures inside co_await.
      std::function<void()> hold = [released] { released.wait_for(30s); };
      (void)co_await rt.run_blocking(std::move(hold));
    }(rt, released));
  }
  rt.spawn([](Runtime& rt, std::promise<int>& answered) -> Task<void> {
    auto value = co_await rt.run_blocking([] { return 7; });
    answered.set_value(value ? *value : -1);
  }(rt, answered));
  // Ten seconds is less than the 30 a hold can last, so a short job stuck behind the holds is seen
  // as a failure and not as a late success.
  const bool ran = answer.wait_for(10s) == std::future_status::ready;
  // Comes before the assertion, because a failed one returns and the runtime's destructor would
  // then wait for the holds to time out.
  release.set_value();
  ASSERT_TRUE(ran) << "the short job waited behind the long ones";
  EXPECT_EQ(answer.get(), 7);
}

TEST(Runtime, VirtualSleepsWakeInDeadlineOrderOnlyWhenTimeAdvances) {
  auto vt = std::make_shared<VirtualTime>(1000);
  Runtime rt({.workers = 0, .blocking_threads = 1, .virtual_time = vt, .random_fails = nullptr});
  std::vector<int> order;
  for (int ms : {300, 100, 200}) {
    rt.spawn([](Runtime& rt, std::vector<int>& order, int ms) -> Task<void> {
      if (co_await rt.sleep_for(std::chrono::milliseconds(ms))) order.push_back(ms);
    }(rt, order, ms));
  }
  // Runs each task up to its `sleep_for`; before this no deadline is registered.
  rt.poll();
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(vt->pending(), 3u);
  while (vt->fire_next_due(250ms)) rt.poll();
  // The loop fired 100 and 200 ms and left 300 ms, as it lies past the limit. This moves the clock
  // from 200 to 250 ms, so the wall time reads 1000 + 250 = 1250.
  vt->move_to(250ms);
  EXPECT_EQ(order, (std::vector<int>{100, 200}));
  EXPECT_EQ(rt.now_unix_ms(), 1250);
  EXPECT_EQ(rt.monotonic(), 250ms);
}

TEST(Runtime, ShutdownDestroysWaitingTasksExactlyOnce) {
  auto drops = std::make_shared<std::atomic<int>>(0);
  auto vt = std::make_shared<VirtualTime>();
  {
    Runtime rt({.workers = 2, .blocking_threads = 1, .virtual_time = vt, .random_fails = nullptr});
    std::promise<void> started;
    rt.spawn([](Runtime& r, DropWitness w, std::promise<void>& s) -> Task<void> {
      s.set_value();
      co_await r.sleep_for(std::chrono::hours(1));
      (void)w;
    }(rt, DropWitness(drops), started));
    // Makes sure the task has begun, so the shutdown meets a started coroutine that owns the
    // witness.
    started.get_future().wait();
    rt.shutdown();
    // The suspended frame is destroyed together with the task context, before `shutdown` returns.
    EXPECT_EQ(drops->load(), 1);
    // Spawning after shutdown drops the task unstarted.
    rt.spawn([](DropWitness w) -> Task<void> {
      (void)w;
      co_return;
    }(DropWitness(drops)));
    EXPECT_EQ(drops->load(), 2);
  }
  // The runtime's destructor calls `shutdown` again, which must not add a drop.
  EXPECT_EQ(drops->load(), 2);
}

TEST(Runtime, ExitIsCleanWithTasksBlockingWorkAndAPollerThreadRunning) {
  std::atomic<int> ticks{0};
  std::thread poller;
  {
    Runtime rt({.workers = 3, .blocking_threads = 2, .virtual_time = nullptr, .random_fails = nullptr});
    for (int i = 0; i < 8; ++i) {
      rt.spawn([](Runtime& rt) -> Task<void> {
        while (co_await rt.sleep_for(1ms)) {
          (void)co_await rt.run_blocking([] { std::this_thread::sleep_for(100us); });
        }
      }(rt));
    }
    poller = std::thread([&] {
      while (rt.sleep_blocking(1ms)) ++ticks;
    });
    // The shutdown comes while the poller is ticking, however late a busy
    // machine first runs it.
    while (ticks.load() == 0) std::this_thread::sleep_for(1ms);
    // Must precede the join: the poller leaves its loop only when `sleep_blocking` returns false.
    // The join in turn must come before `rt`, which the poller uses, goes out of scope.
    rt.shutdown();
    poller.join();
  }
  EXPECT_GT(ticks.load(), 0);
}

TEST(Runtime, BlockingSleepFollowsVirtualTime) {
  auto vt = std::make_shared<VirtualTime>();
  Runtime rt({.workers = 0, .blocking_threads = 1, .virtual_time = vt, .random_fails = nullptr});
  std::atomic<int> ticks{0};
  std::thread poller([&] {
    while (rt.sleep_blocking(250ms)) ++ticks;
  });
  // Wait until the poller sleeps, then walk one second of virtual time.
  while (vt->pending() == 0) std::this_thread::yield();
  auto limit = 1000ms;
  while (true) {
    // A sleeper counts as settled just before it registers its next deadline, so the loop below
    // also waits for that deadline to appear.
    ASSERT_TRUE(vt->wait_sleepers_settled(5s));
    while (vt->pending() == 0 && ticks.load() < 4) std::this_thread::yield();
    // Fires at 250, 500, 750 and 1000 ms, giving four ticks. A fifth deadline would be at 1250 ms,
    // past the limit, so the loop ends.
    if (!vt->fire_next_due(limit)) break;
  }
  ASSERT_TRUE(vt->wait_sleepers_settled(5s));
  EXPECT_EQ(ticks.load(), 4);
  // Cancels the virtual clock, which wakes the poller with false so it can be joined.
  rt.shutdown();
  poller.join();
}

TEST(Runtime, RandomBytesAreFilled) {
  std::array<std::uint8_t, 64> a{}, b{};
  ASSERT_TRUE(Runtime::random_bytes(a));
  ASSERT_TRUE(Runtime::random_bytes(b));
  // Two independent 64-byte fills match with a chance of 1 in 2^512, so equality means the buffers
  // were not really filled.
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace parvello::runtime

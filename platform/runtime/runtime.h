#pragma once
// The async runtime: tasks are C++20 coroutines on Asio. Tasks run on worker
// threads (or, with no workers, on whichever thread calls `poll`, which is
// how the headless backend keeps them deterministic); blocking work runs on a
// pool of its own; timers run on real or virtual time.
//
// Shutdown destroys every task that has not finished, so the destructors of
// what a task owns (an unanswered command, for one) still run exactly once.

#include <asio/any_io_executor.hpp>
#include <asio/async_result.hpp>
#include <asio/awaitable.hpp>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <asio/thread_pool.hpp>
#include <asio/use_awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <condition_variable>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "platform/runtime/virtual_time.h"

namespace parvello::runtime {

template <class T>
using Task = asio::awaitable<T>;

// Why blocking work produced no result.
enum class BlockingFailure {
  Failed,   // the work threw
  Stopped,  // the runtime stopped before the work ran
};
std::string to_string(BlockingFailure failure);

struct RuntimeOptions {
  // Worker threads for tasks; 0 means the owner runs tasks by calling `poll`.
  std::size_t workers = 2;
  // Threads of the pool for blocking work. Some of that work waits long: a
  // network fetch up to its timeout, a file dialog for as long as it is open.
  // Each such wait holds a thread, so the pool is big enough that a few of
  // them never stall the short waits queued behind them (a page's find
  // answer, a download's pause, a new window's tabs).
  std::size_t blocking_threads = 16;
  // When set, timers, clocks and blocking sleeps follow this virtual time.
  std::shared_ptr<VirtualTime> virtual_time;
  // When set and true, the application's secure random source fails (the
  // headless backend's fault switch).
  std::shared_ptr<std::atomic<bool>> random_fails;
};

class Runtime {
 public:
  explicit Runtime(RuntimeOptions options = {});
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // Starts a task and lets go of it. After shutdown the task is dropped
  // (destroyed without running).
  void spawn(Task<void> task);

  // Runs `work` on the blocking pool and resumes the awaiting task with its
  // result, or with the reason there is none.
  template <class F>
  auto run_blocking(F work)
      -> Task<std::expected<std::invoke_result_t<F&>, BlockingFailure>>;

  // Suspends the awaiting task for `delay`. True when the time passed,
  // false when the runtime stopped first.
  Task<bool> sleep_for(std::chrono::nanoseconds delay);

  // For plain threads (not tasks): blocks for `delay` of this runtime's time.
  // False when the runtime is stopping; the thread should then end.
  bool sleep_blocking(std::chrono::nanoseconds delay);

  // Clocks of this runtime: wall time in Unix milliseconds (0 before 1970)
  // and a monotonic instant.
  std::int64_t now_unix_ms() const;
  std::chrono::nanoseconds monotonic() const;
  // Fills `out` with bytes from the system's secure random source.
  static bool random_bytes(std::span<std::uint8_t> out);
  // The application's random source: the system's, unless the options'
  // fault switch is on.
  bool app_random_bytes(std::span<std::uint8_t> out) const;

  // True while the calling thread runs a task step (a worker, or `poll`).
  static bool in_task();

  // With no workers: runs every task step that is ready, on this thread.
  // Returns the number of steps run.
  std::size_t poll();
  // Blocking work started and not yet handed back.
  std::size_t blocking_in_flight() const { return blocking_in_flight_.load(); }
  // Waits (real time, at most `limit`) until something was handed back to the
  // task queue or no blocking work is in flight any more.
  void wait_for_progress(std::chrono::milliseconds limit);

  const std::shared_ptr<VirtualTime>& virtual_time() const { return options_.virtual_time; }
  bool stopped() const { return stopped_.load(); }
  asio::any_io_executor executor() { return tasks_->get_executor(); }

  // Stops the workers and the pool, wakes every sleeper with false and
  // destroys every unfinished task. Safe to call twice.
  void shutdown();

  // Used by awaiting helpers: queues the resumption of a suspended task.
  void hand_back(std::move_only_function<void()> resume);
  std::atomic<std::size_t>& blocking_counter() { return blocking_in_flight_; }

 private:

  RuntimeOptions options_;
  std::unique_ptr<asio::io_context> tasks_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> keep_running_;
  std::unique_ptr<asio::thread_pool> blocking_;
  std::shared_mutex entry_mutex_;  // guards `closed_` against the context going away
  bool closed_ = false;
  std::vector<std::thread> workers_;
  std::atomic<bool> stopped_{false};
  std::atomic<std::size_t> blocking_in_flight_{0};
  std::mutex progress_mutex_;
  std::condition_variable progress_;
  std::uint64_t progress_count_ = 0;
  std::mutex real_sleep_mutex_;
  std::condition_variable real_sleep_;
  std::once_flag shutdown_once_;
};

namespace detail {

// One unit of blocking work and the suspended task waiting for it. The
// handler is shared so that a job the pool drops still resumes the task
// (with Stopped) instead of leaving it suspended for good.
template <class Handler, class F, class Result>
struct BlockingJob {
  Runtime* runtime;
  std::shared_ptr<std::optional<Handler>> handler;
  F work;
  bool ran = false;

  void finish(Result result) {
    runtime->hand_back([h = handler, result = std::move(result)]() mutable {
      if (*h) {
        auto local = std::move(**h);
        h->reset();
        std::move(local)(std::move(result));
      }
    });
    --runtime->blocking_counter();
  }
};

template <class Job, class R, class Result>
struct BlockingRun {
  std::shared_ptr<Job> job;

  ~BlockingRun() {
    if (job && job.use_count() == 1 && !job->ran) {
      job->ran = true;
      job->finish(std::unexpected(BlockingFailure::Stopped));
    }
  }
  BlockingRun(std::shared_ptr<Job> j) : job(std::move(j)) {}
  BlockingRun(BlockingRun&&) = default;
  BlockingRun(const BlockingRun&) = default;

  void operator()() {
    job->ran = true;
    Result result = [&]() -> Result {
      try {
        if constexpr (std::is_void_v<R>) {
          job->work();
          return Result{};
        } else {
          return Result(job->work());
        }
      } catch (...) {
        return std::unexpected(BlockingFailure::Failed);
      }
    }();
    job->finish(std::move(result));
  }
};

}  // namespace detail

template <class F>
auto Runtime::run_blocking(F work)
    -> Task<std::expected<std::invoke_result_t<F&>, BlockingFailure>> {
  using R = std::invoke_result_t<F&>;
  using Result = std::expected<R, BlockingFailure>;
  if (stopped_.load()) co_return std::unexpected(BlockingFailure::Stopped);
  auto initiate = [this, work = std::move(work)](auto handler) mutable {
    using Handler = decltype(handler);
    using Job = detail::BlockingJob<Handler, F, Result>;
    auto job = std::make_shared<Job>(
        Job{this, std::make_shared<std::optional<Handler>>(std::move(handler)), std::move(work)});
    ++blocking_in_flight_;
    asio::post(*blocking_, detail::BlockingRun<Job, R, Result>(std::move(job)));
  };
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(Result)>(
      std::move(initiate), asio::use_awaitable);
}

}  // namespace parvello::runtime

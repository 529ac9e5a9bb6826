/*
 * Coroutines run on an io_context driven by the runtime's workers or, without any, by `poll`;
 * blocking jobs use a separate pool. Work that ends elsewhere returns through `hand_back`, which
 * queues the resumption and wakes `wait_for_progress`. `spawn`, `hand_back` and `poll` hold
 * `entry_mutex_` shared while they use the context, and `shutdown` takes it exclusively to destroy
 * it. `stopped_` turns new work away early, while `closed_` says the context is gone.
 */
#include "platform/runtime/runtime.h"

#include <asio/redirect_error.hpp>
#include <asio/steady_timer.hpp>

#include <sys/random.h>

#include "platform/clock/clock.h"

#include <cerrno>

namespace parvello::runtime {

namespace {
thread_local bool running_tasks = false;

struct TaskScope {
  // Read before the constructor body sets the flag, so a nested scope restores true and only the
  // outermost restores false.
  bool previous = running_tasks;
  TaskScope() { running_tasks = true; }
  ~TaskScope() { running_tasks = previous; }
};
}  // namespace

bool Runtime::in_task() { return running_tasks; }

std::string to_string(BlockingFailure failure) {
  switch (failure) {
    case BlockingFailure::Failed: return "the blocking work failed";
    case BlockingFailure::Stopped: return "the runtime stopped before the blocking work ran";
  }
  return "the blocking work produced no result";
}

Runtime::Runtime(RuntimeOptions options)
    : options_(std::move(options)),
      tasks_(std::make_unique<asio::io_context>()),
      blocking_(std::make_unique<asio::thread_pool>(
          options_.blocking_threads == 0 ? 1 : options_.blocking_threads)) {
  // Without this guard `run` would return as soon as the queue was empty, and the workers would
  // end before the first spawn.
  keep_running_.emplace(tasks_->get_executor());
  for (std::size_t i = 0; i < options_.workers; ++i) {
    workers_.emplace_back([this] {
      TaskScope scope;
      tasks_->run();
    });
  }
}

Runtime::~Runtime() { shutdown(); }

void Runtime::spawn(Task<void> task) {
  if (stopped_.load()) return;  // checked before locking: shutdown may hold the lock
  // Held across the launch so that `shutdown` cannot destroy the context between the check and
  // `co_spawn`.
  std::shared_lock lock(entry_mutex_);
  if (closed_ || stopped_.load()) return;  // the task is destroyed unstarted
  asio::co_spawn(*tasks_, std::move(task), [](std::exception_ptr) {
    // A task that throws ends there; what it owned is released as usual.
  });
  lock.unlock();
  {
    std::lock_guard progress_lock(progress_mutex_);
    ++progress_count_;
  }
  progress_.notify_all();
}

void Runtime::hand_back(std::move_only_function<void()> resume) {
  {
    std::shared_lock lock(entry_mutex_);
    if (!closed_) {
      // Posted, not called, so the task continues on a worker or inside `poll` and not on the
      // thread that finished the work.
      asio::post(*tasks_, std::move(resume));
    }
    // When closed, `resume` is destroyed here, under the lock, while the
    // context that unwinds the task still exists.
    resume = nullptr;
  }
  {
    std::lock_guard progress_lock(progress_mutex_);
    ++progress_count_;
  }
  progress_.notify_all();
}

Task<bool> Runtime::sleep_for(std::chrono::nanoseconds delay) {
  if (stopped_.load()) co_return false;
  if (auto& vt = options_.virtual_time) {
    auto initiate = [this, vt](auto handler, std::chrono::nanoseconds d) {
      using Handler = decltype(handler);
      auto shared = std::make_shared<std::optional<Handler>>(std::move(handler));
      vt->schedule(d, [this, shared](bool fired) {
        hand_back([shared, fired] {
          if (*shared) {
            // Moved out and the slot emptied before the call, so the handler runs at most once.
            auto local = std::move(**shared);
            shared->reset();
            std::move(local)(fired);
          }
        });
      });
    };
    bool fired = co_await asio::async_initiate<decltype(asio::use_awaitable), void(bool)>(
        initiate, asio::use_awaitable, delay);
    co_return fired && !stopped_.load();
  }
  asio::steady_timer timer(co_await asio::this_coro::executor);
  timer.expires_after(delay);
  std::error_code ec;
  co_await timer.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  co_return !ec && !stopped_.load();
}

bool Runtime::sleep_blocking(std::chrono::nanoseconds delay) {
  if (stopped_.load()) return false;
  if (auto& vt = options_.virtual_time) {
    return vt->sleep_blocking(delay) && !stopped_.load();
  }
  // `shutdown` sets `stopped_` before it notifies, so a long sleep ends early with false.
  std::unique_lock lock(real_sleep_mutex_);
  real_sleep_.wait_for(lock, delay, [this] { return stopped_.load(); });
  return !stopped_.load();
}

std::int64_t Runtime::now_unix_ms() const {
  if (options_.virtual_time) return options_.virtual_time->now_unix_ms();
  return static_cast<std::int64_t>(clock::now_unix_ms());
}

std::chrono::nanoseconds Runtime::monotonic() const {
  if (options_.virtual_time) return options_.virtual_time->monotonic();
  return clock::monotonic_now().time_since_epoch();
}

bool Runtime::app_random_bytes(std::span<std::uint8_t> out) const {
  if (options_.random_fails && options_.random_fails->load()) return false;
  return random_bytes(out);
}

bool Runtime::random_bytes(std::span<std::uint8_t> out) {
  std::size_t done = 0;
  while (done < out.size()) {
    // May deliver less than asked: if 256 of 300 bytes arrive, the next round requests 44 at
    // offset 256.
    ssize_t n = getrandom(out.data() + done, out.size() - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

std::size_t Runtime::poll() {
  std::shared_lock lock(entry_mutex_);
  if (closed_ || !workers_.empty()) return 0;
  TaskScope scope;
  return tasks_->poll();
}

void Runtime::wait_for_progress(std::chrono::milliseconds limit) {
  std::unique_lock lock(progress_mutex_);
  // Progress counts from here: if the count is 5, the next spawn or hand-back makes it 6 and ends
  // the wait.
  auto seen = progress_count_;
  progress_.wait_for(lock, limit, [&] {
    return progress_count_ != seen || blocking_in_flight_.load() == 0;
  });
}

void Runtime::shutdown() {
  // A concurrent second caller waits here until the first is done. A task step must not call this,
  // since a worker would join itself.
  std::call_once(shutdown_once_, [this] {
    stopped_.store(true);
    keep_running_.reset();
    tasks_->stop();
    for (auto& worker : workers_) {
      if (worker.joinable()) worker.join();
    }
    if (options_.virtual_time) options_.virtual_time->cancel_all();
    {
      // Taking the mutex once means a sleeper that saw `stopped_` false is already waiting when
      // the notification comes.
      std::lock_guard lock(real_sleep_mutex_);
    }
    real_sleep_.notify_all();
    blocking_->stop();
    blocking_->join();
    blocking_.reset();  // jobs that never ran resume their tasks with Stopped
    {
      // Waits for callers inside the shared sections. The context goes last because cancelled
      // timers and finishing jobs still post to it.
      std::unique_lock lock(entry_mutex_);
      closed_ = true;
      tasks_.reset();  // destroys every unfinished task
    }
    progress_.notify_all();
  });
}

}  // namespace parvello::runtime

// Runs a job on the main thread and waits for its result on the runtime's
// pool for blocking work, so that no task worker is held while it waits.
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "platform/host/app_host.h"

namespace parvello {

// One answer, or none when whoever should send it goes away without sending.
template <class T>
class OneShot {
 public:
  OneShot() : future_(promise_.get_future()) {}
  OneShot(const OneShot&) = delete;
  OneShot& operator=(const OneShot&) = delete;
  ~OneShot() {
    if (!sent_) promise_.set_value(std::nullopt);
  }
  void send(T value) {
    if (sent_) return;
    sent_ = true;
    promise_.set_value(std::move(value));
  }
  std::future<std::optional<T>> take_future() { return std::move(future_); }

 private:
  std::promise<std::optional<T>> promise_;
  std::future<std::optional<T>> future_;
  bool sent_ = false;
};

// `job` runs on the main thread; none when it never ran (the application is
// going) or the wait itself failed (then `wait_failure` holds its text).
template <class T>
runtime::Task<std::optional<T>> call_on_main_thread(host::AppHost app, std::function<T()> job,
                                                    std::string* wait_failure = nullptr) {
  auto channel = std::make_shared<OneShot<T>>();
  auto future = std::make_shared<std::future<std::optional<T>>>(channel->take_future());
  const bool posted = app.post_to_main_thread([channel, job = std::move(job)]() mutable { channel->send(job()); });
  channel.reset();
  if (!posted) co_return std::nullopt;
  auto wait = [future] { return future->get(); };
  auto waited = co_await app.spawn_blocking_task(std::move(wait));
  if (!waited) {
    if (wait_failure) *wait_failure = runtime::to_string(waited.error());
    co_return std::nullopt;
  }
  co_return std::move(*waited);
}

}  // namespace parvello

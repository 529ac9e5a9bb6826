// A one-shot answer awaited by a task: the page's result of a script, or the
// choice of a dialog. The waiting task holds no thread: the answer or the
// runtime's timer resumes it, whichever comes first, and whatever comes
// later is dropped. On the headless backend the timer runs on virtual time.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "platform/host/app_host.h"

namespace parvello {

enum class AnswerEnd { Answered, TimedOut, Dropped };

// How long a page's script may take to answer (find, page source, save
// page) before the page counts as hung. It bounds a page that never
// answers, never the machine's speed: a large page on a busy machine takes
// seconds, and a slow answer is still the page's answer.
inline constexpr std::chrono::seconds kPageAnswerHangBound{20};

template <class T>
struct Awaited {
  AnswerEnd end = AnswerEnd::Dropped;
  std::optional<T> value;  // set when Answered
};

namespace detail {

template <class T>
class AnswerSlot {
 public:
  explicit AnswerSlot(runtime::Runtime& rt) : runtime_(rt) {}
  void arm(std::move_only_function<void(Awaited<T>)> resume) {
    std::lock_guard lock(mutex_);
    resume_ = std::move(resume);
  }
  // The first end wins; later ones are dropped.
  void finish(Awaited<T> outcome) {
    std::move_only_function<void(Awaited<T>)> resume;
    {
      std::lock_guard lock(mutex_);
      if (!resume_) return;
      resume = std::move(resume_);
      resume_ = nullptr;
    }
    runtime_.hand_back([resume = std::move(resume), outcome = std::move(outcome)]() mutable {
      resume(std::move(outcome));
    });
  }

 private:
  runtime::Runtime& runtime_;
  std::mutex mutex_;
  std::move_only_function<void(Awaited<T>)> resume_;
};

// Held by whoever will answer; dropped unanswered, it ends the wait.
template <class T>
struct AnswerSender {
  AnswerSender() = default;
  AnswerSender(const AnswerSender&) = delete;
  AnswerSender& operator=(const AnswerSender&) = delete;
  std::shared_ptr<AnswerSlot<T>> slot;
  ~AnswerSender() {
    if (slot) slot->finish(Awaited<T>{AnswerEnd::Dropped, std::nullopt});
  }
};

}  // namespace detail

// Hands out the sending side; the caller gives it to whoever answers.
template <class T>
class AnswerChannel {
 public:
  void send(T value) const {
    if (auto sender = std::exchange(sender_->slot, nullptr)) {
      sender->finish(Awaited<T>{AnswerEnd::Answered, std::move(value)});
    }
  }
  std::shared_ptr<detail::AnswerSender<T>> sender_;
};

// Starts `begin` with the sending side and waits for its answer, at most
// `deadline` when given. `begin` answers false when it could not start
// (the wait then ends as Dropped at once).
template <class T>
runtime::Task<Awaited<T>> await_answer(const host::AppHost& app, std::function<bool(AnswerChannel<T>)> begin,
                                       std::optional<std::chrono::nanoseconds> deadline) {
  runtime::Runtime& rt = app.runtime();
  auto slot = std::make_shared<detail::AnswerSlot<T>>(rt);
  auto initiate = [&](auto handler) {
    using Handler = decltype(handler);
    auto shared = std::make_shared<std::optional<Handler>>(std::move(handler));
    slot->arm([shared](Awaited<T> outcome) {
      if (*shared) {
        auto local = std::move(**shared);
        shared->reset();
        std::move(local)(std::move(outcome));
      }
    });
    auto sender = std::make_shared<detail::AnswerSender<T>>();
    sender->slot = slot;
    AnswerChannel<T> channel{std::move(sender)};
    if (deadline) {
      rt.spawn([](runtime::Runtime& r, std::weak_ptr<detail::AnswerSlot<T>> weak,
                  std::chrono::nanoseconds delay) -> runtime::Task<void> {
        (void)co_await r.sleep_for(delay);
        if (auto s = weak.lock()) s->finish(Awaited<T>{AnswerEnd::TimedOut, std::nullopt});
      }(rt, slot, *deadline));
    }
    if (!begin(std::move(channel))) slot->finish(Awaited<T>{AnswerEnd::Dropped, std::nullopt});
  };
  co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(Awaited<T>)>(initiate,
                                                                                          asio::use_awaitable);
}

}  // namespace parvello

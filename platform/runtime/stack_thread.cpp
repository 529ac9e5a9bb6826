/*
 * Starts a pthread with the requested stack size, runs the callable there and blocks until it
 * ends.
 */
#include "platform/runtime/stack_thread.h"

#include <pthread.h>

#include <cstring>

namespace parvello::runtime {

std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      [](void* arg) -> void* {
        (*static_cast<std::function<void()>*>(arg))();
        return nullptr;
      },
      &work);
  pthread_attr_destroy(&attr);
  // pthread functions return the error code directly and do not set `errno`.
  if (rc != 0) return std::unexpected(std::string(std::strerror(rc)));
  // `work` was passed by address, so it must outlive the thread.
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace parvello::runtime

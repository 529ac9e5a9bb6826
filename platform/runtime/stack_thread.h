#pragma once
// Work on a thread of its own with a stack of a chosen size, waited for at once.

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

namespace parvello::runtime {

// Runs `work` on a new thread whose stack is `stack_bytes` and waits for it.
// Fails with the system's text when the thread cannot start (`work` has
// not run then).
std::expected<void, std::string> run_on_thread_with_stack(std::size_t stack_bytes, std::function<void()> work);

}  // namespace parvello::runtime

#pragma once
// What a test reads of a result that should have failed: its error, or none
// when it succeeded. Reading `.error()` of a success is undefined (it ended
// a whole test program once); this says "nullopt" instead.

#include <expected>
#include <optional>

namespace parvello::fs::testing {

template <class T, class E>
std::optional<E> error_of(const std::expected<T, E>& result) {
  if (result) return std::nullopt;
  return result.error();
}

}  // namespace parvello::fs::testing

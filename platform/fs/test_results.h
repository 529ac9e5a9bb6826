#pragma once
// What a test reads of a result that should have failed: the message of its
// error, or "succeeded". Reading `.error()` of a success is undefined (it
// ended a whole test program once), and an error code or a std::errc prints
// as a number or as bytes; a failed comparison of these reads as what went
// wrong ("File exists" where "succeeded" was).

#include <expected>
#include <string>
#include <system_error>

namespace parvello::fs::testing {

template <class T>
std::string failure_of(const std::expected<T, std::error_code>& result) {
  return result ? std::string("succeeded") : result.error().message();
}

// What `failure_of` says of a result that failed with `error`.
inline std::string failure(std::error_code error) { return error.message(); }
inline std::string failure(std::errc error) { return std::make_error_code(error).message(); }

}  // namespace parvello::fs::testing

// Checks that the UTF-8 helpers agree with each other on any bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/text/text.h"
#include "platform/text/utf8.h"

namespace {

// Abort still works in builds where assert is compiled out, and a fuzzer reports it as a crash.
void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace parvello::text;
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  const auto valid = validate_utf8(input);
  const std::string lossy = to_utf8_lossy(input);
  check(is_valid_utf8(lossy));
  // A genuine U+FFFD in the input is the valid bytes EF BF BD and is copied as is, so only
  // ill-formed input can make the two differ.
  check(valid.has_value() == (lossy == input));
  if (!valid) {
    check(valid.error().valid_up_to < size);
    check(is_valid_utf8(input.substr(0, valid.error().valid_up_to)));
  }

  // The characters tile the input and re-encode to the lossy text.
  std::size_t expected_offset = 0, count = 0;
  std::string reencoded;
  for (Utf8Char c : Utf8Chars(input)) {
    check(c.offset == expected_offset && c.length >= 1 && c.length <= 4);
    expected_offset += c.length;
    append_utf8(reencoded, c.code_point);
    ++count;
  }
  check(expected_offset == size);
  check(reencoded == lossy);
  check(char_count(input) == count);

  const std::string_view trimmed = trim(input);
  check(trimmed.data() >= input.data() && trimmed.data() + trimmed.size() <= input.data() + size);
  check(trim(trimmed) == trimmed);
  // Half of count never exceeds the text's length, so the cut must hold exactly that many
  // characters.
  const std::string_view cut = truncate_chars(input, count / 2);
  check(char_count(cut) == count / 2);

  const std::string lower = to_lower(input);
  // Ill-formed bytes pass through lower-casing unchanged, so the result is only checked for valid
  // input.
  if (valid) check(is_valid_utf8(lower));
  return 0;
}

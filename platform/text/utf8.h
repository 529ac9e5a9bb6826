#pragma once
// UTF-8 decoding, validation and encoding shared by every module that reads
// outside bytes as text. Ill-formed input is split into "maximal subparts"
// (the Unicode recommendation), so a bad sequence is always reported and
// replaced the same way whether a caller validates, iterates or converts.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

namespace parvello::text {

inline constexpr char32_t kReplacementChar = U'\uFFFD';

// One step of decoding at a byte offset.
struct Utf8Step {
  char32_t code_point = kReplacementChar;  // U+FFFD when !valid
  std::size_t length = 0;                  // bytes consumed, at least 1
  bool valid = false;
  // The input ended inside an otherwise well-formed sequence.
  bool incomplete = false;
};

// Decodes the character starting at `pos` (pos < s.size()).
Utf8Step decode_utf8_at(std::string_view s, std::size_t pos) noexcept;

// Where and how a byte string stops being UTF-8.
struct Utf8Error {
  std::size_t valid_up_to = 0;  // bytes before the bad sequence are valid
  // Length (1 to 3) of the bad sequence; none when the input ends inside
  // a sequence.
  std::optional<std::size_t> error_len;

  // "invalid utf-8 sequence of N bytes from index I" or
  // "incomplete utf-8 byte sequence from index I".
  std::string message() const;
  bool operator==(const Utf8Error&) const = default;
};

std::expected<void, Utf8Error> validate_utf8(std::string_view s) noexcept;
bool is_valid_utf8(std::string_view s) noexcept;

// Each ill-formed subsequence becomes one U+FFFD.
std::string to_utf8_lossy(std::string_view bytes);

// Appends the UTF-8 form of a scalar value; surrogates and values above
// U+10FFFF are written as U+FFFD.
void append_utf8(std::string& out, char32_t code_point);

// One decoded character and where it sits in the input.
struct Utf8Char {
  char32_t code_point;  // U+FFFD for an ill-formed subsequence
  std::size_t offset;
  std::size_t length;
  bool valid;
};

// Forward range over the characters of a UTF-8 text:
//   for (Utf8Char c : Utf8Chars(s)) ...
class Utf8Chars {
 public:
  class iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Utf8Char;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Utf8Char;

    iterator() = default;
    iterator(std::string_view s, std::size_t pos) : s_(s), pos_(pos) { load(); }
    Utf8Char operator*() const { return current_; }
    iterator& operator++() {
      pos_ += current_.length;
      load();
      return *this;
    }
    iterator operator++(int) {
      iterator before = *this;
      ++*this;
      return before;
    }
    bool operator==(const iterator& other) const { return pos_ == other.pos_; }

   private:
    void load() {
      if (pos_ < s_.size()) {
        Utf8Step step = decode_utf8_at(s_, pos_);
        current_ = {step.code_point, pos_, step.length, step.valid};
      }
    }
    std::string_view s_;
    std::size_t pos_ = 0;
    Utf8Char current_{kReplacementChar, 0, 0, false};
  };

  explicit Utf8Chars(std::string_view s) : s_(s) {}
  iterator begin() const { return iterator(s_, 0); }
  iterator end() const { return iterator(s_, s_.size()); }

 private:
  std::string_view s_;
};

}  // namespace parvello::text

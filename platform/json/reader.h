// The strict pull reader of JSON text, and its failure type. Every failure
// text is fixed; callers and stored logs rely on the wording.
#pragma once

#include "platform/json/value.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace parvello::json {

// ---------------------------------------------------------------------------
// Errors

struct Error {
  std::string message;
  // Where reading stopped; line 0 means no position (values read from a
  // Value, and the UTF-8 check of a whole body).
  std::size_t line = 0;
  std::size_t column = 0;

  // The full text: "<message> at line L column C", or the message alone.
  std::string to_string() const;
  bool operator==(const Error&) const = default;
};

template <class T>
using Result = std::expected<T, Error>;

// Checks that a whole body is UTF-8. The failure texts are "invalid utf-8
// sequence of N bytes from index I" and "incomplete utf-8 byte sequence from
// index I", without a position.
std::expected<void, Error> validate_utf8(std::string_view bytes);
// Reader: the pull parser that Codec::read implementations use. Every method
// returns false after a failure and leaves the failure in the reader.

// What a reader wanted, for "expected ..." texts: the two parts are joined.
struct Expected {
  std::string_view text;
  std::string_view name = {};
};

class Reader {
 public:
  explicit Reader(std::string_view input);

  // Skips white space; the next byte, or -1 at the end of the input.
  int peek();

  // Primitive reads. Strings have their escapes resolved and must be UTF-8.
  bool read_bool(bool& out);
  bool read_string(std::string& out);
  // The view lives until the next read.
  bool read_string_view(std::string_view& out, Expected expected = {"a string"});
  bool read_u64(std::uint64_t& out, std::uint64_t max, Expected expected);
  bool read_i64(std::int64_t& out, std::int64_t min, std::int64_t max, Expected expected);
  bool read_f64(double& out, Expected expected = {"f64"});
  // null: true and consumed; otherwise false with nothing consumed (check ok()).
  bool read_null_if_present();
  // A text naming an enumeration variant: anything but a string is refused
  // as "expected value".
  bool read_variant_text(std::string_view& out);
  bool read_value(Value& out);
  bool skip_value();

  // Arrays: begin_array consumes "[" or fails with a type error naming
  // `expected`; next_element tells whether another element follows;
  // end_array must follow every successful begin_array, with the outcome so
  // far, and returns the final outcome.
  bool begin_array(Expected expected);
  bool next_element(bool& more);
  bool end_array(bool ok);
  // Objects: next_key gives the next key (escapes resolved, valid until the
  // next read) and value_separator consumes the ":" before its value.
  bool begin_object(Expected expected);
  bool next_key(std::string_view& key, bool& more);
  // Loops over what follows begin_array or begin_object, up to the closing
  // bracket: on_element() reads one element, on_member(key) the ":" and one
  // value. The outcome is for end_array or end_object.
  template <class F>
  bool elements(F&& on_element) {
    for (;;) {
      bool more = false;
      if (!next_element(more)) return false;
      if (!more) return true;
      if (!on_element()) return false;
    }
  }
  template <class F>
  bool members(F&& on_member) {
    for (;;) {
      std::string_view key;
      bool more = false;
      if (!next_key(key, more)) return false;
      if (!more) return true;
      if (!on_member(key)) return false;
    }
  }
  bool value_separator();
  bool end_object(bool ok);
  // A record: "[" or "{" (only "{" when !allow_array); 0 on failure.
  int begin_record(Expected expected, bool allow_array);

  // A failure of the caller's own, such as "`x` is not a version this
  // browser understands". It takes the position of the array or object that
  // encloses the value being read.
  bool fail(std::string message);
  // The same, placed where reading stands (after the value just read).
  bool fail_here(std::string message);
  bool fail_invalid_value(std::string_view unexpected, Expected expected);
  bool fail_invalid_length(std::size_t length, Expected expected);

  bool ok() const { return !failed_; }
  // After the top-level value: only white space may follow.
  bool finish();
  Error take_error();

 private:
  struct Number {
    enum Kind : std::uint8_t { UInt, Int, Float } kind;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
  };

  bool parse_number(Number& out);
  bool parse_float_tail(std::size_t start, bool positive, Number& out);
  bool ignore_number();
  bool parse_ident(std::string_view rest);
  bool parse_string(std::string_view& out);
  bool ignore_string();
  bool parse_escape(std::string& scratch, bool decode);
  bool parse_unicode_escape(std::string& scratch);
  bool decode_hex_escape(std::uint16_t& out);
  bool invalid_type(Expected expected);
  bool fail_code(std::string_view message, std::size_t index);
  bool error_here(std::string_view message) { return fail_code(message, pos_); }
  bool error_at_peek(std::string_view message);
  bool fix_position();
  bool enter();
  bool open_container();
  bool begin_container(char bracket, Expected expected);
  void leave() { ++remaining_depth_; }
  bool read_array_value(Value& out);
  bool read_object_value(Value& out);

  const char* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  int remaining_depth_ = 128;
  bool failed_ = false;
  bool positioned_ = false;
  std::string message_;
  std::size_t error_index_ = 0;
  std::string scratch_;
  std::array<bool, 130> first_{};
  std::size_t open_ = 0;
};

}  // namespace parvello::json

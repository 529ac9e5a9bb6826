// The JSON writer, compact or pretty, with the byte layout stored files
// rely on.
#pragma once

#include "platform/json/value.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace parvello::json {

// Writer: compact (no white space) or pretty (2-space indent, ": ", "[]" and
// "{}" when empty, no final line break). Strings escape only '"', '\' and
// control characters, and bytes that are not UTF-8 are written as U+FFFD.
// Floats take the shortest form that reads back the same, with ".0" on whole
// numbers; non-finite floats are written as null.
//
// A writer made by to_tree() builds the Value that reading its text would
// give (texts made UTF-8 the same way, non-finite floats null, a key given
// twice in its first place with its last value), without the text.

class Writer {
 public:
  explicit Writer(bool pretty = false) : pretty_(pretty) {}
  static Writer to_tree();

  void write_null();
  void write_bool(bool b);
  void write_u64(std::uint64_t u);
  void write_i64(std::int64_t i);
  void write_f64(double d);
  void write_string(std::string_view s);
  void write_value(const Value& v);
  void begin_array();
  void end_array();
  void begin_object();
  void key(std::string_view k);
  void end_object();

  std::string take() {
    out_.resize(size_);
    size_ = 0;
    return std::move(out_);
  }
  // What a to_tree() writer has built.
  Value take_value();

 private:
  struct Tree {
    Value root;
    // The open arrays and objects, innermost last; each lives inside the
    // one before it, which does not change while it is open.
    std::vector<Value*> open;
    std::string key;
    Value* add(Value v);
  };

  void before_value();
  void append_string(std::string_view s);
  void append_escaped(std::string_view s);
  void close(char c);
  void newline_indent();

  // Writing goes straight into out_, which is kept larger than what has
  // been written (size_), so a token costs one room check, not one per byte.
  char* room(std::size_t n) {
    if (out_.size() - size_ < n) grow(n);
    return out_.data() + size_;
  }
  void grow(std::size_t n);
  void put(char c) {
    *room(1) = c;
    ++size_;
  }
  void put(std::string_view s);

  std::string out_;
  std::size_t size_ = 0;
  bool pretty_;
  bool after_key_ = false;
  // The innermost open array or object has no element yet. Once one closes,
  // its parent has an element (the closed one), so no stack is needed.
  bool first_ = true;
  std::size_t depth_ = 0;
  std::unique_ptr<Tree> tree_;
};

}  // namespace parvello::json

#include "platform/json/writer.h"

#include "platform/json/lexical.h"
#include "platform/text/utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace parvello::json {

namespace {

using detail::scan_string;
using detail::shortest_decimal;
using detail::Decimal;

// Whether a string is written as it is and needs no UTF-8 check: ASCII from
// U+0020 on, but for '"' and '\\'. Blocks are checked whole; the last block
// overlaps the one before it rather than going byte by byte.
bool word_needs_care(std::uint64_t w) {
  constexpr std::uint64_t ones = 0x0101010101010101ULL;
  constexpr std::uint64_t tops = 0x8080808080808080ULL;
  const std::uint64_t quote = w ^ (ones * '"');
  const std::uint64_t slash = w ^ (ones * '\\');
  return (((quote - ones) & ~quote) | ((slash - ones) & ~slash) | ((w - ones * 0x20) & ~w) | w) & tops;
}

#if defined(__SSE2__)
bool block_needs_care(const char* p) {
  // The signed comparison with 0x20 also catches every byte from 0x80 on.
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i care = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')),
                                                 _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
                                    _mm_cmplt_epi8(v, _mm_set1_epi8(0x20)));
  return _mm_movemask_epi8(care) != 0;
}
#endif

bool is_plain_ascii(const char* data, std::size_t size) {
#if defined(__SSE2__)
  if (size >= 16) {
    std::size_t pos = 0;
    for (; pos + 16 <= size; pos += 16) {
      if (block_needs_care(data + pos)) return false;
    }
    return pos == size || !block_needs_care(data + size - 16);
  }
#endif
  std::uint64_t w;
  if (size >= 8) {
    std::size_t pos = 0;
    for (; pos + 8 <= size; pos += 8) {
      std::memcpy(&w, data + pos, 8);
      if (word_needs_care(w)) return false;
    }
    if (pos == size) return true;
    std::memcpy(&w, data + size - 8, 8);
    return !word_needs_care(w);
  }
  w = 0x6161616161616161ULL;  // "aaaaaaaa" under the bytes there are
  if (size > 0) std::memcpy(&w, data, size);
  return !word_needs_care(w);
}

// Copies a short run without a library call: most keys and values of a
// record are a few bytes, where the call would cost more than the copy.
void copy_bytes(char* to, const char* from, std::size_t n) {
  if (n >= 16) {
    std::memcpy(to, from, n);
  } else if (n >= 8) {
    std::uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + n - 8, 8);
    std::memcpy(to, &head, 8);
    std::memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + n - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + n - 4, &tail, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
  }
}

// A text as the reader would give it back: bytes that are not UTF-8 become
// U+FFFD, as in written text.
std::string utf8_text(std::string_view s) {
  return text::is_valid_utf8(s) ? std::string(s) : text::to_utf8_lossy(s);
}

}  // namespace

// ---------------------------------------------------------------------------
// Writer

Writer Writer::to_tree() {
  Writer w;
  w.tree_ = std::make_unique<Tree>();
  return w;
}

Value Writer::take_value() { return tree_ ? std::move(tree_->root) : Value(); }

Value* Writer::Tree::add(Value v) {
  if (open.empty()) {
    root = std::move(v);
    return &root;
  }
  Value& top = *open.back();
  if (Array* array = top.as_array()) {
    array->push_back(std::move(v));
    return &array->back();
  }
  auto& members = top.as_object()->members();
  members.emplace_back(std::move(key), std::move(v));
  return &members.back().second;
}

void Writer::grow(std::size_t n) {
  // The new room is left as it is: every byte of it is written before
  // take() hands out the text, which ends at size_.
  out_.resize_and_overwrite(std::max(out_.size() * 2, size_ + n), [](char*, std::size_t all) { return all; });
}

void Writer::put(std::string_view s) {
  copy_bytes(room(s.size()), s.data(), s.size());
  size_ += s.size();
}

void Writer::newline_indent() {
  const std::size_t spaces = depth_ * 2;
  char* p = room(spaces + 1);
  p[0] = '\n';
  std::memset(p + 1, ' ', spaces);
  size_ += spaces + 1;
}

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (depth_ == 0) return;
  if (!first_) put(',');
  first_ = false;
  if (pretty_) newline_indent();
}

void Writer::close(char c) {
  const bool empty = first_;
  --depth_;
  first_ = false;
  if (pretty_ && !empty) newline_indent();
  put(c);
}

void Writer::write_null() {
  if (tree_) {
    tree_->add(Value());
    return;
  }
  before_value();
  put("null");
}

void Writer::write_bool(bool b) {
  if (tree_) {
    tree_->add(Value(b));
    return;
  }
  before_value();
  put(b ? "true" : "false");
}

void Writer::write_u64(std::uint64_t u) {
  if (tree_) {
    tree_->add(Value(u));
    return;
  }
  before_value();
  char* p = room(24);
  size_ += static_cast<std::size_t>(std::to_chars(p, p + 24, u).ptr - p);
}

void Writer::write_i64(std::int64_t i) {
  if (tree_) {
    tree_->add(Value(i));
    return;
  }
  before_value();
  char* p = room(24);
  size_ += static_cast<std::size_t>(std::to_chars(p, p + 24, i).ptr - p);
}

void Writer::write_f64(double d) {
  if (tree_) {
    tree_->add(std::isfinite(d) ? Value(d) : Value());
    return;
  }
  before_value();
  if (!std::isfinite(d)) {
    put("null");
    return;
  }
  const Decimal dec = shortest_decimal(d);
  if (dec.negative) put('-');
  const std::string_view digits = dec.digits;
  const int len = static_cast<int>(digits.size());
  const int kk = dec.point;
  const int k = kk - len;
  if (k >= 0 && kk <= 16) {
    put(digits);
    char* p = room(static_cast<std::size_t>(k));
    std::memset(p, '0', static_cast<std::size_t>(k));
    size_ += static_cast<std::size_t>(k);
    put(".0");
  } else if (kk > 0 && kk <= 16) {
    put(digits.substr(0, static_cast<std::size_t>(kk)));
    put('.');
    put(digits.substr(static_cast<std::size_t>(kk)));
  } else if (kk > -5 && kk <= 0) {
    put("0.");
    char* p = room(static_cast<std::size_t>(-kk));
    std::memset(p, '0', static_cast<std::size_t>(-kk));
    size_ += static_cast<std::size_t>(-kk);
    put(digits);
  } else {
    put(digits[0]);
    if (len > 1) {
      put('.');
      put(digits.substr(1));
    }
    put('e');
    put(std::to_string(kk - 1));
  }
}

void Writer::write_string(std::string_view s) {
  if (tree_) {
    tree_->add(Value(utf8_text(s)));
    return;
  }
  before_value();
  append_string(s);
}

void Writer::append_string(std::string_view s) {
  if (is_plain_ascii(s.data(), s.size())) {
    char* p = room(s.size() + 2);
    p[0] = '"';
    copy_bytes(p + 1, s.data(), s.size());
    p[s.size() + 1] = '"';
    size_ += s.size() + 2;
    return;
  }
  // A document must stay readable as a whole: bytes that are not UTF-8 (a
  // file name from the system, say) become U+FFFD rather than making the
  // reader refuse the file on the next start.
  if (!text::is_valid_utf8(s)) {
    append_escaped(text::to_utf8_lossy(s));
    return;
  }
  append_escaped(s);
}

void Writer::append_escaped(std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  put('"');
  std::size_t i = 0;
  for (;;) {
    std::uint64_t high = 0;
    const std::size_t stop = scan_string(s.data(), i, s.size(), high);
    put(s.substr(i, stop - i));
    if (stop == s.size()) break;
    const auto c = static_cast<unsigned char>(s[stop]);
    switch (c) {
      case '"': put("\\\""); break;
      case '\\': put("\\\\"); break;
      case '\b': put("\\b"); break;
      case '\f': put("\\f"); break;
      case '\n': put("\\n"); break;
      case '\r': put("\\r"); break;
      case '\t': put("\\t"); break;
      default: {
        char* p = room(6);
        std::memcpy(p, "\\u00", 4);
        p[4] = kHex[c >> 4];
        p[5] = kHex[c & 0xF];
        size_ += 6;
      }
    }
    i = stop + 1;
  }
  put('"');
}

void Writer::begin_array() {
  if (tree_) {
    tree_->open.push_back(tree_->add(Value(Array{})));
    return;
  }
  before_value();
  put('[');
  first_ = true;
  ++depth_;
}

void Writer::end_array() {
  if (tree_) {
    tree_->open.pop_back();
    return;
  }
  close(']');
}

void Writer::begin_object() {
  if (tree_) {
    tree_->open.push_back(tree_->add(Value(Object{})));
    return;
  }
  before_value();
  put('{');
  first_ = true;
  ++depth_;
}

void Writer::key(std::string_view k) {
  if (tree_) {
    tree_->key = utf8_text(k);
    return;
  }
  before_value();
  append_string(k);
  if (pretty_) {
    put(": ");
  } else {
    put(':');
  }
  after_key_ = true;
}

void Writer::end_object() {
  if (tree_) {
    // Members went in as written; the Object constructor keeps each key once.
    Value& object = *tree_->open.back();
    object = Value(Object(std::move(object.as_object()->members())));
    tree_->open.pop_back();
    return;
  }
  close('}');
}

void Writer::write_value(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null: write_null(); break;
    case Value::Kind::Bool: write_bool(*v.as_bool()); break;
    case Value::Kind::UInt: write_u64(*v.as_u64()); break;
    case Value::Kind::Int: write_i64(*v.as_i64()); break;
    case Value::Kind::Float: write_f64(*v.as_f64()); break;
    case Value::Kind::String: write_string(*v.as_string()); break;
    case Value::Kind::Array:
      begin_array();
      for (const auto& e : *v.as_array()) write_value(e);
      end_array();
      break;
    case Value::Kind::Object:
      begin_object();
      for (const auto& [k, e] : *v.as_object()) {
        key(k);
        write_value(e);
      }
      end_object();
      break;
  }
}
}  // namespace parvello::json

// Strict JSON reading and writing for every file, record, command argument
// and event payload of the browser.
//
// Reading is strict and its failure texts are fixed: unknown members are
// skipped with their whole value, a known member given twice, a required one
// missing or a value of the wrong type refuses the whole document, integers
// are kept exact, and every message of a text read carries the place where
// reading stopped ("... at line L column C", the column counted in bytes).
//
//   struct Entry {
//     std::string url;
//     std::uint64_t visited_at = 0;
//     std::optional<std::uint64_t> predecessor_id;   // null or absent: none
//     static constexpr auto json_record() {
//       return json::record<Entry>("Entry",
//                                  json::required("url", &Entry::url),
//                                  json::required("visited_at", &Entry::visited_at),
//                                  json::field("predecessor_id", &Entry::predecessor_id));
//     }
//   };
//   json::Result<Entry> e = json::read<Entry>(text);   // object or array form
//   std::string compact = json::write(*e);               // members in declared order
//
// Enumerations written as texts specialise json::EnumTexts; other types with a
// JSON form of their own specialise json::Codec (see Reader and Writer).
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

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

// ---------------------------------------------------------------------------
// Generic value: null, boolean, exact integers, float, string, array, object
// (members keep their order; a key occurs once).

class Value;
using Array = std::vector<Value>;

class Object {
 public:
  using Member = std::pair<std::string, Value>;
  using Members = std::vector<Member>;

  Object() = default;
  // A key given more than once keeps its first place and its last value.
  Object(std::initializer_list<Member> members);
  explicit Object(Members members);

  std::size_t size() const;
  bool empty() const;
  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // Replaces the value of an existing key in its place, or appends.
  void set(std::string key, Value value);
  bool erase(std::string_view key);

  const Members& members() const { return members_; }
  // Whoever changes the members keeps the keys unique.
  Members& members() { return members_; }
  auto begin() const;
  auto end() const;

  friend bool operator==(const Object& a, const Object& b);

 private:
  Members members_;
};

class Value {
 public:
  // Non-negative integers are UInt, negative ones Int.
  enum class Kind : std::uint8_t { Null, Bool, UInt, Int, Float, String, Array, Object };

  Value() noexcept = default;
  Value(std::nullptr_t) noexcept {}
  Value(bool b) : data_(b) {}
  template <std::integral I>
    requires(!std::same_as<I, bool> && !std::same_as<I, char>)
  Value(I i) {
    if constexpr (std::is_signed_v<I>) {
      if (i < 0) {
        data_ = static_cast<std::int64_t>(i);
        return;
      }
    }
    data_ = static_cast<std::uint64_t>(i);
  }
  Value(double d) : data_(d) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(Array a) : data_(std::move(a)) {}
  Value(Object o) : data_(std::move(o)) {}

  Kind kind() const { return static_cast<Kind>(data_.index()); }
  bool is_null() const { return kind() == Kind::Null; }
  bool is_bool() const { return kind() == Kind::Bool; }
  bool is_number() const { return kind() == Kind::UInt || kind() == Kind::Int || kind() == Kind::Float; }
  bool is_u64() const { return kind() == Kind::UInt; }
  bool is_i64() const;  // an integer that fits i64
  bool is_f64() const { return kind() == Kind::Float; }
  bool is_string() const { return kind() == Kind::String; }
  bool is_array() const { return kind() == Kind::Array; }
  bool is_object() const { return kind() == Kind::Object; }

  std::optional<bool> as_bool() const;
  std::optional<std::uint64_t> as_u64() const;  // integers from 0 to 2^64-1
  std::optional<std::int64_t> as_i64() const;   // integers that fit i64
  std::optional<double> as_f64() const;         // any number
  const std::string* as_string() const;
  const Array* as_array() const;
  Array* as_array();
  const Object* as_object() const;
  Object* as_object();

  // Object member, or nullptr when absent or not an object.
  const Value* find(std::string_view key) const;
  // Object member or array element; a null value when there is none.
  const Value& operator[](std::string_view key) const;
  const Value& operator[](std::size_t index) const;

  // Turn this into an object (or array) first if it is not one.
  void set(std::string key, Value value);
  void push_back(Value value);

  friend bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

 private:
  std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object> data_;
};

inline auto Object::begin() const { return members_.begin(); }
inline auto Object::end() const { return members_.end(); }

// ---------------------------------------------------------------------------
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

// ---------------------------------------------------------------------------
// Writer: compact (no white space) or pretty (2-space indent, ": ", "[]" and
// "{}" when empty, no final line break). Strings escape only '"', '\' and
// control characters, and bytes that are not UTF-8 are written as U+FFFD.
// Floats take the shortest form that reads back the same, with ".0" on whole
// numbers; non-finite floats are written as null.

class Writer {
 public:
  explicit Writer(bool pretty = false) : pretty_(pretty) {}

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

  std::string take() { return std::move(out_); }

 private:
  void before_value();
  void append_string(std::string_view s);
  void append_escaped(std::string_view s);
  void close(char c);
  void newline_indent();

  std::string out_;
  bool pretty_;
  bool after_key_ = false;
  std::vector<bool> first_;
};

// ---------------------------------------------------------------------------
// Codecs: how a C++ type is read and written. Specialise Codec<T> with
//   static bool read(Reader&, T&);
//   static void write(Writer&, const T&);

template <class T>
struct Codec;

template <class T>
concept Readable = requires(Reader& r, T& t) {
  { Codec<T>::read(r, t) } -> std::same_as<bool>;
};

// Enumerations written as texts: specialise with a table in declaration order,
//   static constexpr std::pair<E, std::string_view> values[] = {{E::A, "a"}, ...};
template <class E>
struct EnumTexts;

template <class E>
concept TextEnum = std::is_enum_v<E> && requires { EnumTexts<E>::values; };

// "unknown variant `x`, expected one of `a`, `b`, `c`"
std::string unknown_variant_message(std::string_view text, const std::string_view* names, std::size_t count);

template <TextEnum E>
std::expected<E, Error> enum_from_text(std::string_view text) {
  constexpr auto& values = EnumTexts<E>::values;
  for (const auto& [value, name] : values) {
    if (name == text) return value;
  }
  std::array<std::string_view, std::size(values)> names{};
  for (std::size_t i = 0; i < std::size(values); ++i) names[i] = values[i].second;
  return std::unexpected(Error{unknown_variant_message(text, names.data(), names.size())});
}

template <TextEnum E>
std::string_view enum_text(E e) {
  for (const auto& [value, name] : EnumTexts<E>::values) {
    if (value == e) return name;
  }
  return {};
}

// ---------------------------------------------------------------------------
// Records: members declared once, read by name or as an array of values in
// declaration order (unless objects_only()), written as an object in
// declaration order.

template <class T, class M>
struct FieldDef {
  std::string_view name;
  M T::*member;
  bool required;
};

// Unknown members of an object go here (keys later in the document replace
// earlier ones) and are written after the declared members. A record with a
// catch-all has no array form.
template <class T, class M>
struct RestDef {
  M T::*member;
};

template <class T, class... F>
struct RecordDef {
  std::string_view name;
  std::tuple<F...> fields;
  bool array_form = true;

  // Refuse the array form: only an object is this record.
  constexpr RecordDef objects_only() const { return {name, fields, false}; }
};

// A member that must be present.
template <class T, class M>
constexpr FieldDef<T, M> required(std::string_view name, M T::*member) {
  return {name, member, true};
}
// A member that keeps its default when absent; std::optional members also
// read null as absent, every other member refuses null.
template <class T, class M>
constexpr FieldDef<T, M> field(std::string_view name, M T::*member) {
  return {name, member, false};
}
template <class T, class M>
constexpr RestDef<T, M> rest(M T::*member) {
  return {member};
}
template <class T, class... F>
constexpr RecordDef<T, F...> record(std::string_view name, F... fields) {
  return {name, std::tuple<F...>(fields...), true};
}

template <class T>
concept Record = requires { T::json_record(); };

// ---------------------------------------------------------------------------
// Entry points.

// Reads one T from a whole text: white space may surround it, nothing else.
// Strings that are read must be UTF-8 ("invalid unicode code point");
// skipped values are only checked for well-formed JSON.
template <Readable T>
Result<T> read(std::string_view text);

Result<Value> parse(std::string_view text);

// Reads a T out of a Value (command arguments); failures carry no position.
template <Readable T>
Result<T> from_value(const Value& value);

template <class T>
std::string write(const T& value);
template <class T>
std::string write_pretty(const T& value);
template <class T>
Value to_value(const T& value);

// ===========================================================================
// Implementation of the templates.

namespace detail {

template <class I>
constexpr std::string_view integer_name() {
  constexpr bool s = std::is_signed_v<I>;
  switch (sizeof(I)) {
    case 1: return s ? "i8" : "u8";
    case 2: return s ? "i16" : "u16";
    case 4: return s ? "i32" : "u32";
    default: return s ? "i64" : "u64";
  }
}

template <class T>
struct is_rest : std::false_type {};
template <class T, class M>
struct is_rest<RestDef<T, M>> : std::true_type {};

template <class M>
struct is_optional : std::false_type {};
template <class M>
struct is_optional<std::optional<M>> : std::true_type {};

inline void rest_insert(Object& o, std::string key, Value v) { o.set(std::move(key), std::move(v)); }
inline void rest_insert(std::map<std::string, Value>& m, std::string key, Value v) {
  m.insert_or_assign(std::move(key), std::move(v));
}

// Reads the member at a runtime index of the declaration.
template <std::size_t I = 0, class T, class... F>
bool read_field_at(Reader& r, T& out, const std::tuple<F...>& fields, std::size_t index) {
  if constexpr (I < sizeof...(F)) {
    using FD = std::tuple_element_t<I, std::tuple<F...>>;
    if constexpr (!is_rest<FD>::value) {
      if (I == index) {
        auto& member = out.*(std::get<I>(fields).member);
        return Codec<std::remove_cvref_t<decltype(member)>>::read(r, member);
      }
    }
    return read_field_at<I + 1>(r, out, fields, index);
  } else {
    return false;
  }
}

template <class T, class... F>
bool read_record(Reader& r, T& out, const RecordDef<T, F...>& def) {
  constexpr bool has_rest = (is_rest<F>::value || ...);
  constexpr std::size_t count = (std::size_t{is_rest<F>::value ? 0u : 1u} + ... + 0);
  const int form = r.begin_record({"struct ", def.name}, def.array_form && !has_rest);
  if (form == 0) return false;
  bool ok = true;
  if (form == '[') {
    bool more = true;
    std::size_t i = 0;
    std::apply(
        [&](const auto&... f) {
          auto one = [&](const auto& fd) {
            using FD = std::remove_cvref_t<decltype(fd)>;
            if constexpr (!is_rest<FD>::value) {
              if (!ok) return;
              if (more && !r.next_element(more)) {
                ok = false;
                return;
              }
              if (more) {
                using M = std::remove_cvref_t<decltype(out.*(fd.member))>;
                ok = Codec<M>::read(r, out.*(fd.member));
              } else if (fd.required) {
                std::string with = std::string(def.name) + " with " + std::to_string(count) +
                                   (count == 1 ? " element" : " elements");
                ok = r.fail_invalid_length(i, {"struct ", with});
              }
              ++i;
            }
          };
          (one(f), ...);
        },
        def.fields);
    return r.end_array(ok);
  }
  std::array<bool, sizeof...(F)> seen{};
  std::array<std::string_view, sizeof...(F)> names{};
  std::array<bool, sizeof...(F)> required{};
  std::size_t k = 0;
  std::apply(
      [&](const auto&... f) {
        auto one = [&](const auto& fd) {
          using FD = std::remove_cvref_t<decltype(fd)>;
          if constexpr (!is_rest<FD>::value) {
            names[k] = fd.name;
            required[k] = fd.required;
          }
          ++k;
        };
        (one(f), ...);
      },
      def.fields);
  ok = r.members([&](std::string_view key) {
    std::size_t index = sizeof...(F);
    for (std::size_t j = 0; j < sizeof...(F); ++j) {
      if (names[j].data() && names[j] == key) {
        index = j;
        break;
      }
    }
    if (index == sizeof...(F)) {
      if constexpr (has_rest) {
        std::string name(key);
        Value v;
        if (!r.value_separator() || !r.read_value(v)) return false;
        std::apply(
            [&](const auto&... f) {
              auto one = [&](const auto& fd) {
                if constexpr (is_rest<std::remove_cvref_t<decltype(fd)>>::value) {
                  rest_insert(out.*(fd.member), std::move(name), std::move(v));
                }
              };
              (one(f), ...);
            },
            def.fields);
        return true;
      } else {
        return r.value_separator() && r.skip_value();
      }
    }
    if (seen[index]) return r.fail("duplicate field `" + std::string(names[index]) + "`");
    seen[index] = true;
    return r.value_separator() && read_field_at(r, out, def.fields, index);
  });
  if (ok) {
    for (std::size_t j = 0; j < sizeof...(F); ++j) {
      if (required[j] && !seen[j]) {
        ok = r.fail("missing field `" + std::string(names[j]) + "`");
        break;
      }
    }
  }
  return r.end_object(ok);
}

template <class T, class... F>
void write_record(Writer& w, const T& value, const RecordDef<T, F...>& def) {
  w.begin_object();
  std::apply(
      [&](const auto&... f) {
        auto one = [&](const auto& fd) {
          using FD = std::remove_cvref_t<decltype(fd)>;
          if constexpr (!is_rest<FD>::value) {
            w.key(fd.name);
            using M = std::remove_cvref_t<decltype(value.*(fd.member))>;
            Codec<M>::write(w, value.*(fd.member));
          }
        };
        (one(f), ...);
        auto rest_one = [&](const auto& fd) {
          using FD = std::remove_cvref_t<decltype(fd)>;
          if constexpr (is_rest<FD>::value) {
            for (const auto& [k, v] : value.*(fd.member)) {
              w.key(k);
              w.write_value(v);
            }
          }
        };
        (rest_one(f), ...);
      },
      def.fields);
  w.end_object();
}

}  // namespace detail

template <>
struct Codec<bool> {
  static bool read(Reader& r, bool& out) { return r.read_bool(out); }
  static void write(Writer& w, bool b) { w.write_bool(b); }
};

template <std::integral I>
  requires(!std::same_as<I, bool> && !std::same_as<I, char>)
struct Codec<I> {
  static bool read(Reader& r, I& out) {
    if constexpr (std::is_signed_v<I>) {
      std::int64_t v = 0;
      if (!r.read_i64(v, std::numeric_limits<I>::min(), std::numeric_limits<I>::max(),
                      {detail::integer_name<I>()}))
        return false;
      out = static_cast<I>(v);
    } else {
      std::uint64_t v = 0;
      if (!r.read_u64(v, std::numeric_limits<I>::max(), {detail::integer_name<I>()})) return false;
      out = static_cast<I>(v);
    }
    return true;
  }
  static void write(Writer& w, I i) {
    if constexpr (std::is_signed_v<I>) {
      w.write_i64(i);
    } else {
      w.write_u64(i);
    }
  }
};

template <>
struct Codec<double> {
  static bool read(Reader& r, double& out) { return r.read_f64(out); }
  static void write(Writer& w, double d) { w.write_f64(d); }
};

template <>
struct Codec<std::string> {
  static bool read(Reader& r, std::string& out) { return r.read_string(out); }
  static void write(Writer& w, const std::string& s) { w.write_string(s); }
};

template <>
struct Codec<Value> {
  static bool read(Reader& r, Value& out) { return r.read_value(out); }
  static void write(Writer& w, const Value& v) { w.write_value(v); }
};

template <class T>
struct Codec<std::optional<T>> {
  static bool read(Reader& r, std::optional<T>& out) {
    if (r.read_null_if_present()) {
      out.reset();
      return true;
    }
    if (!r.ok()) return false;
    out.emplace();
    return Codec<T>::read(r, *out);
  }
  static void write(Writer& w, const std::optional<T>& v) {
    if (v) {
      Codec<T>::write(w, *v);
    } else {
      w.write_null();
    }
  }
};

template <class T>
struct Codec<std::vector<T>> {
  static bool read(Reader& r, std::vector<T>& out) {
    if (!r.begin_array({"a sequence"})) return false;
    out.clear();
    const bool ok = r.elements([&] {
      out.emplace_back();
      return Codec<T>::read(r, out.back());
    });
    return r.end_array(ok);
  }
  static void write(Writer& w, const std::vector<T>& v) {
    w.begin_array();
    for (const auto& e : v) Codec<T>::write(w, e);
    w.end_array();
  }
};

// Maps read from objects; a key given twice keeps its later value. Keys are
// texts, or enumeration texts.
template <class K, class V>
struct Codec<std::map<K, V>> {
  static bool read(Reader& r, std::map<K, V>& out) {
    if (!r.begin_object({"a map"})) return false;
    out.clear();
    const bool ok = r.members([&](std::string_view key_text) {
      K key{};
      if constexpr (std::is_same_v<K, std::string>) {
        key = std::string(key_text);
      } else {
        static_assert(TextEnum<K>, "map keys are texts or enumeration texts");
        auto e = enum_from_text<K>(key_text);
        if (!e) return r.fail_here(e.error().message);
        key = *e;
      }
      V value{};
      if (!r.value_separator() || !Codec<V>::read(r, value)) return false;
      out.insert_or_assign(std::move(key), std::move(value));
      return true;
    });
    return r.end_object(ok);
  }
  static void write(Writer& w, const std::map<K, V>& m) {
    w.begin_object();
    for (const auto& [k, v] : m) {
      if constexpr (std::is_same_v<K, std::string>) {
        w.key(k);
      } else {
        w.key(enum_text(k));
      }
      Codec<V>::write(w, v);
    }
    w.end_object();
  }
};

template <TextEnum E>
struct Codec<E> {
  static bool read(Reader& r, E& out) {
    std::string_view text;
    if (!r.read_variant_text(text)) return false;
    auto e = enum_from_text<E>(text);
    if (!e) return r.fail_here(e.error().message);
    out = *e;
    return true;
  }
  static void write(Writer& w, E e) { w.write_string(enum_text(e)); }
};

template <Record T>
struct Codec<T> {
  static bool read(Reader& r, T& out) { return detail::read_record(r, out, T::json_record()); }
  static void write(Writer& w, const T& v) { detail::write_record(w, v, T::json_record()); }
};

template <Readable T>
Result<T> read(std::string_view text) {
  Reader r(text);
  T out{};
  if (!Codec<T>::read(r, out) || !r.finish()) return std::unexpected(r.take_error());
  return out;
}

inline Result<Value> parse(std::string_view text) { return read<Value>(text); }

template <class T>
std::string write(const T& value) {
  Writer w(false);
  Codec<std::remove_cvref_t<T>>::write(w, value);
  return w.take();
}

template <class T>
std::string write_pretty(const T& value) {
  Writer w(true);
  Codec<std::remove_cvref_t<T>>::write(w, value);
  return w.take();
}

template <Readable T>
Result<T> from_value(const Value& value) {
  auto r = read<T>(write(value));
  if (!r) {
    r.error().line = 0;
    r.error().column = 0;
  }
  return r;
}

template <class T>
Value to_value(const T& value) {
  if constexpr (std::is_same_v<std::remove_cvref_t<T>, Value>) {
    return value;
  } else {
    auto v = parse(write(value));
    return v ? std::move(*v) : Value();
  }
}

}  // namespace parvello::json

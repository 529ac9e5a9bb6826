// How C++ types are read from and written as JSON: the Codec of each type
// (numbers, texts, optionals, vectors, maps, enumerations written as texts,
// Value), and the entry points read, parse, write, write_pretty, from_value
// and to_value. Records get their Codec from records.h.
#pragma once

#include "platform/json/reader.h"
#include "platform/json/value.h"
#include "platform/json/writer.h"

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace parvello::json {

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
// The Value that parse(write(value)) gives, built without the text.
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
    Writer w = Writer::to_tree();
    Codec<std::remove_cvref_t<T>>::write(w, value);
    return w.take_value();
  }
}
}  // namespace parvello::json

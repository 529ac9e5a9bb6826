// Two JSON forms the records of the command and event contract use beside
// platform/json's own: a text that is one of a few fixed words (a
// discriminant), and one of several records. Both know their TypeScript type
// (platform/json/typescript.h), so the interface sees the words and the
// alternatives.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "platform/json/records.h"

namespace parvello::forms {

template <std::size_t N>
struct Text {
  char chars[N]{};
  constexpr Text(const char (&s)[N]) { std::copy_n(s, N, chars); }
  constexpr std::string_view view() const { return {chars, N - 1}; }
};

// A text that is one of a few fixed words; the first until set.
template <Text... Words>
struct Word {
  std::string text = first();
  static std::string first() {
    std::string out;
    ((out.empty() ? (void)(out = std::string(Words.view())) : (void)0), ...);
    return out;
  }
  static std::string typescript_type() {
    std::string out;
    ((out += (out.empty() ? "'" : " | '") + std::string(Words.view()) + "'"), ...);
    return out;
  }
  static bool allows(std::string_view t) { return ((t == Words.view()) || ...); }
};

}  // namespace parvello::forms

// A word reads only as one of its words.
template <parvello::forms::Text... Words>
struct parvello::json::Codec<parvello::forms::Word<Words...>> {
  static bool read(Reader& r, forms::Word<Words...>& out) {
    if (!r.read_string(out.text)) return false;
    if (!forms::Word<Words...>::allows(out.text)) return r.fail("`" + out.text + "` is not an expected word");
    return true;
  }
  static void write(Writer& w, const forms::Word<Words...>& v) { w.write_string(v.text); }
};

// One of several records: written as the one it holds, read as the first
// whose reading succeeds.
template <class... R>
struct parvello::json::Codec<std::variant<R...>> {
  static bool read(Reader& r, std::variant<R...>& out) {
    Value value;
    if (!r.read_value(value)) return false;
    const bool found = ((try_one<R>(value, out)) || ...);
    return found || r.fail("no alternative reads this value");
  }
  static void write(Writer& w, const std::variant<R...>& v) {
    std::visit([&](const auto& one) { Codec<std::remove_cvref_t<decltype(one)>>::write(w, one); }, v);
  }

 private:
  template <class One>
  static bool try_one(const Value& value, std::variant<R...>& out) {
    auto one = from_value<One>(value);
    if (!one) return false;
    out = std::move(*one);
    return true;
  }
};

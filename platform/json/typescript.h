// TypeScript types of the JSON that the codecs write: a record becomes an
// object type with its members in declaration order (every declared member is
// written, so every key is present; an optional member is `T | null`), an
// enumeration the union of its texts, a vector an array, a map an object,
// a variant the union of its alternatives; a type with a codec of its own
// gives its type through a static typescript_type().
// Build tools use it to type the interface's view of the program's JSON.
//
// Beside each type it writes the check that tells at run time whether a
// value is of that type, as a TypeScript value the interface's checker reads:
// 'string', 'number', 'boolean', 'json' (any value), a record's name,
// { text: [...] } (one of these texts), { nullable: C }, { list: C },
// { one_of: [C, ...] } and { map: C } / { map: C, keys: [...] }. A type with
// a codec of its own whose type is not a union of quoted texts gives its
// check through a static typescript_check().
#pragma once

#include "platform/json/records.h"

#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <variant>
#include <vector>

namespace parvello::json {

class TypeScriptTypes {
 public:
  // The type of T's JSON; a record's type (and those of the records it
  // holds) is declared on first use, as a type alias rather than an
  // interface so that it stays assignable to a JSON value.
  template <class T>
  std::string type_of();
  // The run-time check of T's JSON (see above); declares records as type_of.
  template <class T>
  std::string check_of();

  // The declarations so far, each record after the records it holds.
  const std::string& declarations() const { return declarations_; }
  // Two different C++ types that declare records of one name.
  const std::vector<std::string>& clashes() const { return clashes_; }
  // The types of own codecs that check_of could not check (neither a union
  // of quoted texts nor given a typescript_check()).
  const std::vector<std::string>& unchecked() const { return unchecked_; }

  // Each declared record's members with their types and checks, as text, in
  // the order declared; a catch-all member is the key "[key: string]". For
  // checks at run time.
  struct Member {
    std::string key;
    std::string type;
    std::string check;
  };
  struct Shape {
    std::string name;
    std::vector<Member> members;
  };
  const std::vector<Shape>& shapes() const { return shapes_; }

 private:
  template <class T, class... F>
  void declare(const RecordDef<T, F...>& def);

  std::map<std::string, std::type_index, std::less<>> declared_;
  std::string declarations_;
  std::vector<std::string> clashes_;
  std::vector<std::string> unchecked_;
  std::vector<Shape> shapes_;
};

namespace ts_detail {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};
template <class T>
struct is_map : std::false_type {};
template <class K, class V>
struct is_map<std::map<K, V>> : std::true_type {};
template <class T>
struct is_variant : std::false_type {};
template <class... A>
struct is_variant<std::variant<A...>> : std::true_type {};

// A union inside an array or beside `| null` needs brackets.
inline std::string grouped(const std::string& type) {
  return type.find(" | ") == std::string::npos ? type : "(" + type + ")";
}

inline std::string key_text(std::string_view key) {
  bool plain = !key.empty() && !std::isdigit(static_cast<unsigned char>(key.front()));
  for (char c : key) plain = plain && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$');
  if (plain) return std::string(key);
  std::string out = "'";
  for (char c : key) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

template <TextEnum E>
std::string enum_union() {
  std::string out;
  for (const auto& [value, name] : EnumTexts<E>::values) out += (out.empty() ? "'" : " | '") + std::string(name) + "'";
  return out;
}

template <TextEnum E>
std::string enum_texts() {
  std::string out;
  for (const auto& [value, name] : EnumTexts<E>::values) out += (out.empty() ? "['" : ", '") + std::string(name) + "'";
  return out + "]";
}

// The texts of a union of quoted texts ("'a' | 'b'") as "['a', 'b']", or ""
// when the type is anything else.
inline std::string quoted_texts(std::string_view type) {
  std::string out;
  while (!type.empty()) {
    const auto end = type.find(" | ");
    const std::string_view part = type.substr(0, end);
    if (part.size() < 2 || part.front() != '\'' || part.back() != '\'' ||
        part.substr(1, part.size() - 2).find_first_of("'\\") != std::string_view::npos)
      return {};
    out += (out.empty() ? "[" : ", ") + std::string(part);
    type = end == std::string_view::npos ? std::string_view{} : type.substr(end + 3);
  }
  return out.empty() ? out : out + "]";
}

}  // namespace ts_detail

template <class T>
std::string TypeScriptTypes::type_of() {
  using namespace ts_detail;
  if constexpr (requires { T::typescript_type(); }) {
    return T::typescript_type();  // a type with a codec of its own says its type
  } else if constexpr (std::is_same_v<T, bool>) {
    return "boolean";
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "string";
  } else if constexpr (std::is_same_v<T, Value>) {
    return "Json";
  } else if constexpr (TextEnum<T>) {
    return enum_union<T>();
  } else if constexpr (std::is_arithmetic_v<T>) {
    return "number";
  } else if constexpr (is_optional<T>::value) {
    return type_of<typename T::value_type>() + " | null";
  } else if constexpr (is_vector<T>::value) {
    return grouped(type_of<typename T::value_type>()) + "[]";
  } else if constexpr (is_variant<T>::value) {
    std::string out;
    [&]<class... A>(std::type_identity<std::variant<A...>>) {
      ((out += (out.empty() ? "" : " | ") + grouped(type_of<A>())), ...);
    }(std::type_identity<T>{});
    return out;
  } else if constexpr (is_map<T>::value) {
    using K = typename T::key_type;
    const std::string value = type_of<typename T::mapped_type>();
    if constexpr (std::is_same_v<K, std::string>) {
      return "{ [key: string]: " + value + " }";
    } else {
      return "{ [key in " + enum_union<K>() + "]?: " + value + " }";
    }
  } else if constexpr (Record<T>) {
    constexpr auto def = T::json_record();
    declare(def);
    return std::string(def.name);
  } else {
    static_assert(sizeof(T) == 0, "no TypeScript type for this C++ type");
  }
}

template <class T>
std::string TypeScriptTypes::check_of() {
  using namespace ts_detail;
  if constexpr (requires { T::typescript_check(); }) {
    return T::typescript_check();
  } else if constexpr (requires { T::typescript_type(); }) {
    const std::string type = T::typescript_type();
    const std::string texts = quoted_texts(type);
    if (texts.empty()) {
      unchecked_.push_back(type);
      return {};
    }
    return "{ text: " + texts + " }";
  } else if constexpr (std::is_same_v<T, bool>) {
    return "'boolean'";
  } else if constexpr (std::is_same_v<T, std::string>) {
    return "'string'";
  } else if constexpr (std::is_same_v<T, Value>) {
    return "'json'";
  } else if constexpr (TextEnum<T>) {
    return "{ text: " + enum_texts<T>() + " }";
  } else if constexpr (std::is_arithmetic_v<T>) {
    return "'number'";
  } else if constexpr (is_optional<T>::value) {
    return "{ nullable: " + check_of<typename T::value_type>() + " }";
  } else if constexpr (is_vector<T>::value) {
    return "{ list: " + check_of<typename T::value_type>() + " }";
  } else if constexpr (is_variant<T>::value) {
    std::string out;
    [&]<class... A>(std::type_identity<std::variant<A...>>) {
      ((out += (out.empty() ? "" : ", ") + check_of<A>()), ...);
    }(std::type_identity<T>{});
    return "{ one_of: [" + out + "] }";
  } else if constexpr (is_map<T>::value) {
    using K = typename T::key_type;
    const std::string value = check_of<typename T::mapped_type>();
    if constexpr (std::is_same_v<K, std::string>) {
      return "{ map: " + value + " }";
    } else {
      return "{ map: " + value + ", keys: " + enum_texts<K>() + " }";
    }
  } else if constexpr (Record<T>) {
    return "'" + type_of<T>() + "'";
  } else {
    static_assert(sizeof(T) == 0, "no check for this C++ type");
  }
}

template <class T, class... F>
void TypeScriptTypes::declare(const RecordDef<T, F...>& def) {
  const std::string name(def.name);
  if (auto it = declared_.find(name); it != declared_.end()) {
    if (it->second != std::type_index(typeid(T))) clashes_.push_back(name);
    return;
  }
  declared_.emplace(name, std::type_index(typeid(T)));
  std::string body;
  Shape shape{name, {}};
  std::apply(
      [&](const auto&... f) {
        auto one = [&](const auto& fd) {
          using FD = std::remove_cvref_t<decltype(fd)>;
          if constexpr (detail::is_rest<FD>::value) {
            body += "  [key: string]: Json;\n";
            shape.members.push_back({"[key: string]", "Json", "'json'"});
          } else {
            using M = std::remove_cvref_t<decltype(std::declval<const T&>().*(fd.member))>;
            std::string type = type_of<M>();
            body += "  " + ts_detail::key_text(fd.name) + ": " + type + ";\n";
            shape.members.push_back({std::string(fd.name), std::move(type), check_of<M>()});
          }
        };
        (one(f), ...);
      },
      def.fields);
  declarations_ += "export type " + name + " = {\n" + body + "};\n\n";
  shapes_.push_back(std::move(shape));
}

}  // namespace parvello::json

// Records: C++ structs whose JSON members are declared once, in
// json_record(), and read and written from that declaration.
#pragma once

#include "platform/json/codec.h"

#include <array>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

namespace parvello::json {

// Records: members declared once, read by name or as an array of values in
// declaration order (unless objects_only()), written as an object in
// declaration order.

template <class T, class M>
struct FieldDef {
  // The view must outlive the declaration, as a string literal does. It is matched against keys
  // when reading and written as the key.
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

// The tuple keeps the exact type of each member, so a member's codec is picked at compile time
// although its name is compared at run time.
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
// T appears in no parameter, so callers have to name it, as in record<Release>(...).
template <class T, class... F>
constexpr RecordDef<T, F...> record(std::string_view name, F... fields) {
  return {name, std::tuple<F...>(fields...), true};
}

// A static json_record() is what selects the Codec at the end of this header; a type without one
// needs a Codec of its own.
template <class T>
concept Record = requires { T::json_record(); };

namespace detail {

// Lets the code below drop branches at compile time: a RestDef has no name or required, so a plain
// if would not compile for it.
template <class T>
struct is_rest : std::false_type {};
template <class T, class M>
struct is_rest<RestDef<T, M>> : std::true_type {};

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
    // Ends the recursion; read_record passes only indexes of named members, which are met before
    // this.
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
    // Once the array has ended, more stays false: next_element is not called again, and the
    // members left keep their defaults or are reported missing.
    bool more = true;
    std::size_t i = 0;
    std::apply(
        [&](const auto&... f) {
          auto one = [&](const auto& fd) {
            using FD = std::remove_cvref_t<decltype(fd)>;
            if constexpr (!is_rest<FD>::value) {
              // A fold cannot be left early, so after a failure the remaining members do nothing.
              if (!ok) return;
              if (more && !r.next_element(more)) {
                ok = false;
                return;
              }
              if (more) {
                using M = std::remove_cvref_t<decltype(out.*(fd.member))>;
                ok = Codec<M>::read(r, out.*(fd.member));
              } else if (fd.required) {
                // Kept in a local because Expected only views its parts. i is the index of the
                // missing member: [] read as RunFile gives length 0 and "struct RunFile with 3
                // elements".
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
          // Counts a catch-all too, so the slots line up with the tuple indexes that read_field_at
          // takes.
          ++k;
        };
        (one(f), ...);
      },
      def.fields);
  ok = r.members([&](std::string_view key) {
    std::size_t index = sizeof...(F);
    for (std::size_t j = 0; j < sizeof...(F); ++j) {
      // The slot of a catch-all has null data; without this test its empty name would match the
      // key "".
      if (names[j].data() && names[j] == key) {
        index = j;
        break;
      }
    }
    if (index == sizeof...(F)) {
      if constexpr (has_rest) {
        // The key is valid only until the next read, so it is copied first. Both name and v are
        // moved below, so a record must have at most one catch-all.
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
    // Refused before the second value is read. Repeated unknown keys do not come here.
    if (seen[index]) return r.fail("duplicate field `" + std::string(names[index]) + "`");
    seen[index] = true;
    return r.value_separator() && read_field_at(r, out, def.fields, index);
  });
  // Runs only if the loop succeeded, so an earlier failure is kept, and before end_object, while
  // this object still gives fail() its position. The first missing member in declaration order is
  // named.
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
        // A second pass, so the catch-all comes last wherever it is declared. Reading never puts a
        // declared name in it; code that fills it by hand must do the same, or a key is written
        // twice.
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

template <Record T>
struct Codec<T> {
  static bool read(Reader& r, T& out) { return detail::read_record(r, out, T::json_record()); }
  static void write(Writer& w, const T& v) { detail::write_record(w, v, T::json_record()); }
};

}  // namespace parvello::json

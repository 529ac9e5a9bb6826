// How a C++ answer or payload type is matched to the record name a row of
// the command or event table gives: a record by its json_record()'s name, a
// list or an optional by its element's.
#pragma once

#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/json/records.h"

namespace parvello::record_names {

template <class P>
struct ListOf : std::false_type {};
template <class R>
struct ListOf<std::vector<R>> : std::true_type {
  using element = R;
};

template <class P>
struct OptionalOf : std::false_type {};
template <class R>
struct OptionalOf<std::optional<R>> : std::true_type {
  using element = R;
};

template <class R>
consteval bool is_record_named(std::string_view name) {
  if constexpr (json::Record<R>) {
    return R::json_record().name == name;
  } else {
    return false;
  }
}

}  // namespace parvello::record_names

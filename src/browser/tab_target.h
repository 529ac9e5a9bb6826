// What a tab shows, and the two kinds it names: the browser's own pages and
// the kinds of failed loads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace parvello {

// The allow list of internal addresses, in this order.
enum class InternalRoute : std::uint8_t { NewTab, History, Bookmarks, Downloads, Settings, Account, ViewSource, WhatsNew };

// "newtab", "history", ...
std::string_view internal_route_name(InternalRoute route);
// The route with exactly this name.
std::optional<InternalRoute> internal_route_named(std::string_view name);

// The kind of a failed load, carried by a failed target.
enum class LoadFailure : std::uint8_t { Offline = 0, NotFound = 1, ServerError = 2, Insecure = 3, Crashed = 4, Unknown = 5 };

// "offline", "notfound", "servererror", "insecure", "crashed", "unknown".
std::string_view load_failure_name(LoadFailure failure);

struct TabTarget {
  enum class Kind : std::uint8_t { Web, Internal, NotFound, Failed };
  Kind kind = Kind::Internal;
  std::string text;  // Web and Failed: the url; NotFound: the route name
  InternalRoute route = InternalRoute::NewTab;
  LoadFailure reason = LoadFailure::Unknown;

  static TabTarget web(std::string url) { return {Kind::Web, std::move(url), {}, {}}; }
  static TabTarget internal(InternalRoute route) { return {Kind::Internal, {}, route, {}}; }
  static TabTarget not_found(std::string route) { return {Kind::NotFound, std::move(route), {}, {}}; }
  static TabTarget failed(std::string url, LoadFailure reason) { return {Kind::Failed, std::move(url), {}, reason}; }

  bool operator==(const TabTarget&) const = default;
};

}  // namespace parvello

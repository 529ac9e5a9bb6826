// What a tab shows: a web page, one of the browser's own pages, an unknown
// internal address or a failed load; and the texts of the internal routes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace parvello {

enum class InternalRoute : std::uint8_t { NewTab, History, Bookmarks, Downloads, Settings, Account, ViewSource, WhatsNew };
// Refused: the navigation rules refuse the address (loopback, the browser's
// own interface, a scheme tabs do not open).
enum class FailureReason : std::uint8_t { Offline, NotFound, ServerError, Insecure, Crashed, Unknown, Refused };

std::string_view internal_route_text(InternalRoute route);
std::optional<InternalRoute> internal_route_from_text(std::string_view text);
std::string_view internal_route_title(InternalRoute route);
std::string_view failure_reason_text(FailureReason reason);

// What a tab shows.
struct TabTarget {
  enum class Kind : std::uint8_t { Web, Internal, NotFound, Failed };
  Kind kind = Kind::Internal;
  std::string text;  // Web and Failed: the url; NotFound: the route as typed
  InternalRoute route = InternalRoute::NewTab;
  FailureReason reason = FailureReason::Unknown;

  static TabTarget web(std::string url) { return {Kind::Web, std::move(url), {}, {}}; }
  static TabTarget internal(InternalRoute route) { return {Kind::Internal, {}, route, {}}; }
  static TabTarget not_found(std::string route) { return {Kind::NotFound, std::move(route), {}, {}}; }
  static TabTarget failed(std::string url, FailureReason reason) { return {Kind::Failed, std::move(url), {}, reason}; }

  bool operator==(const TabTarget& other) const;
};

// "parvello//<route>" for internal pages, the url otherwise.
std::string target_address_text(const TabTarget& target);
// The page title the target implies, none for web pages.
std::optional<std::string> target_default_title(const TabTarget& target);

// The route part of an internal address ("parvello//x", "parvello:x",
// "parvello://x", the word in any case); none for anything else.
std::optional<std::string_view> internal_route_of(std::string_view text);

}  // namespace parvello

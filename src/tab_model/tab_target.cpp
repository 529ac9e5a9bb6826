/*
 * Translates between a tab's target and the texts that stand for it. One table ties each internal
 * route to its address word and page title and serves lookups both ways, while the functions on a
 * target switch on its kind and read just the fields that kind uses. Reading an address takes two
 * steps: internal_route_of strips the prefix, and internal_route_from_text can then match what is
 * left.
 */
#include "src/tab_model/tab_target.h"

#include <array>

#include "platform/text/text.h"

namespace parvello {

namespace {

struct RouteInfo {
  InternalRoute route;
  std::string_view text;
  std::string_view title;
};

// Rows stand in the order of InternalRoute, because the text and title lookups use the enum value
// as the index: ViewSource is 6 and reads row 6. Adding or moving a route means changing both
// places.
constexpr std::array<RouteInfo, 8> kRoutes{{
    {InternalRoute::NewTab, "newtab", "New Tab"},
    {InternalRoute::History, "history", "History"},
    {InternalRoute::Bookmarks, "bookmarks", "Bookmarks"},
    {InternalRoute::Downloads, "downloads", "Downloads"},
    {InternalRoute::Settings, "settings", "Settings"},
    {InternalRoute::Account, "account", "Corvanta ID"},
    {InternalRoute::ViewSource, "viewsource", "Page Source"},
    {InternalRoute::WhatsNew, "whatsnew", "What's New"},
}};

}  // namespace

std::string_view internal_route_text(InternalRoute route) { return kRoutes[static_cast<std::size_t>(route)].text; }

// The match is exact, case included: "history" is found, "History" is not.
std::optional<InternalRoute> internal_route_from_text(std::string_view text) {
  for (const auto& r : kRoutes) {
    if (r.text == text) return r.route;
  }
  return std::nullopt;
}

std::string_view internal_route_title(InternalRoute route) { return kRoutes[static_cast<std::size_t>(route)].title; }

std::string_view failure_reason_text(FailureReason reason) {
  switch (reason) {
    case FailureReason::Offline: return "offline";
    case FailureReason::NotFound: return "notfound";
    case FailureReason::ServerError: return "servererror";
    case FailureReason::Insecure: return "insecure";
    case FailureReason::Crashed: return "crashed";
    case FailureReason::Refused: return "refused";
    case FailureReason::Unknown: break;
  }
  return "unknown";
}

// Compares just the fields the kind uses, so two Web targets with one url are equal whatever their
// route or reason holds.
bool TabTarget::operator==(const TabTarget& other) const {
  if (kind != other.kind) return false;
  switch (kind) {
    case Kind::Internal: return route == other.route;
    case Kind::Web:
    case Kind::NotFound: return text == other.text;
    case Kind::Failed: return text == other.text && reason == other.reason;
  }
  return false;
}

std::string target_address_text(const TabTarget& target) {
  switch (target.kind) {
    case TabTarget::Kind::Internal: return "parvello//" + std::string(internal_route_text(target.route));
    case TabTarget::Kind::NotFound: return "parvello//" + target.text;
    case TabTarget::Kind::Web:
    case TabTarget::Kind::Failed: break;
  }
  return target.text;
}

std::optional<std::string> target_default_title(const TabTarget& target) {
  switch (target.kind) {
    case TabTarget::Kind::Internal: return std::string(internal_route_title(target.route));
    case TabTarget::Kind::NotFound: return std::string("Page not found");
    case TabTarget::Kind::Failed: return std::string("Could not load");
    case TabTarget::Kind::Web: break;
  }
  return std::nullopt;
}

// The result is a view into `text` and lives no longer than it. The route is not looked up, and an
// empty one still counts: "parvello//" gives an empty view, not none.
std::optional<std::string_view> internal_route_of(std::string_view text) {
  constexpr std::string_view word = "parvello";
  if (text.size() < word.size() || !text::equals_ignore_ascii_case(text.substr(0, word.size()), word)) {
    return std::nullopt;
  }
  std::string_view rest = text.substr(word.size());
  if (rest.starts_with("//")) return rest.substr(2);
  if (rest.starts_with(":")) {
    rest.remove_prefix(1);
    if (rest.starts_with("//")) rest.remove_prefix(2);
    return rest;
  }
  return std::nullopt;
}

}  // namespace parvello

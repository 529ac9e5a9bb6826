// Typed text to tab target: what the omnibox, the home button, reload and
// session restore all use. Pure functions, safe on any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/url/url.h"
#include "src/store/store_types.h"
#include "src/tab_model/browser_state.h"

namespace parvello {

struct ClassifiedAddress {
  struct Web {
    url::Url url;
  };
  struct Search {
    std::string query;  // trimmed, as typed
  };
  struct Internal {
    InternalRoute route;
  };
  struct UnknownInternal {
    std::string name;  // ASCII letters lower-cased; may be empty
  };
  struct Empty {};
  std::variant<Web, Search, Internal, UnknownInternal, Empty> value;
};

ClassifiedAddress classify_address(std::string_view input);

// None only for Empty.
std::optional<TabTarget> resolve_address_target(const ClassifiedAddress& address, SearchEngine engine);

// The engine's search URL for `query`, every byte but A-Z a-z 0-9 - . _ ~
// percent-encoded with upper-case digits.
url::Url search_url(std::string_view query, SearchEngine engine);

}  // namespace parvello

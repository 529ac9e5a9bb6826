// Text to tab target, in two kinds that never mix: what the user typed (the
// address field, the home page, a selection they chose to open) is read as
// one of the browser's pages, an address or a search; an address the
// browser stored from a page is data, and opens only as the page it names.
// Pure functions, safe on any thread.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "contract/addresses.h"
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

// The blank page a stored address that names no page opens, and the address
// a tab keeps for any about: page.
inline constexpr std::string_view kBlankPage = "about:blank";

// Why a stored address that names no page opens nothing.
inline constexpr std::string_view kOpensNoPage =
    "only a web address (http, https) or one of the browser's pages opens";

// None for blank text; a search for anything that is no address.
std::optional<TabTarget> resolve_typed_text(const TypedText& text, SearchEngine engine);

// The page a stored address names: a web page (an absolute http or https
// address, serialised) or one of the browser's own pages (the not-found
// page for an unknown route). None for anything else.
std::optional<TabTarget> stored_address_page(const StoredAddress& address);
// The page a stored address opens when the user asks for it (a bookmark, a
// visit, a closed tab, a page's popup), or why it opens none: "empty
// address" for a blank one, `kOpensNoPage` for any other that names no page.
std::expected<TabTarget, std::string> stored_address_target(const StoredAddress& address);
// What a tab the browser opens again by itself from a stored address shows
// (a restored or staged tab, a duplicate, a failed load tried again): the
// page of `stored_address_target`; a blank page for an about: address (what
// a tab keeps of any about: page); for any other text that names no page,
// the refusal page at that text, which loads nothing, says why and keeps
// the address. None only for blank text.
std::optional<TabTarget> resolve_stored_address(const StoredAddress& address);

// What a tab, the history and the recently closed list keep of an address
// the engine reports for a page: an http or https address as reported,
// "about:blank" for any about: address (whose fragment or path the page
// wrote); none for anything else.
std::optional<std::string> page_address_to_keep(std::string_view reported);

}  // namespace parvello

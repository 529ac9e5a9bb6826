// The decisions of a content page's navigation and new-window hooks, made
// from the parsed URL alone: no lock, no I/O, no waiting. The hooks carry
// out the returned action in a task of their own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "contract/records/popup_request.h"
#include "platform/host/engine.h"
#include "platform/json/json.h"
#include "platform/url/url.h"
#include "src/tab_model/page_privacy.h"

namespace parvello {

// What the hooks compare a URL against; fixed for the process.
struct NavigationRules {
  std::string shortcut_token;
  // Where the browser's own interface is served ("parvello-app://localhost").
  std::string app_scheme = "parvello-app";
  std::string app_host = "localhost";
  // The identity service's origin, whose redirect page carries the sign-in:
  // its scheme, host and port (none: the scheme's default).
  std::string identity_scheme = "https";
  std::string identity_host;
  std::optional<std::uint16_t> identity_port;
};

inline constexpr std::array<std::string_view, 38> SHORTCUT_INTENTS = {
    "stop",       "back",        "forward",    "reload",       "find",
    "print",      "new-tab",     "close-tab",  "reopen-tab",   "next-tab",
    "prev-tab",   "zoom-in",     "zoom-out",   "zoom-reset",   "devtools",
    "save-page",  "view-source", "new-window", "new-private-window", "tab-search",
    "focus-address", "toggle-fullscreen", "toggle-bookmarks-bar", "context",
    // The rest of the browser's key table, so a page's keys match the chrome's.
    "home",       "bookmark-page", "show-history", "show-downloads", "show-settings",
    "jump-tab-1", "jump-tab-2",  "jump-tab-3", "jump-tab-4",   "jump-tab-5",
    "jump-tab-6", "jump-tab-7",  "jump-tab-8", "jump-tab-9"};

inline constexpr std::size_t CONTEXT_LINK_MAX_BYTES = 2048;
inline constexpr std::size_t CONTEXT_TEXT_MAX_CHARS = 240;

struct ContextMenuRequest {
  std::string window_label;
  std::string tab_id;
  std::optional<std::string> link;
  std::optional<std::string> text;
  // The right-click was in a text field: the engine's own edit actions
  // (Copy among them) go beside the menu.
  bool editable = false;
  bool operator==(const ContextMenuRequest&) const = default;
};

// The next pair named "url" from `cursor`, decoded; the cursor moves past it.
// None, with the cursor empty, when the query runs out.
std::optional<std::string> find_url_query_value(std::string_view& cursor);

ContextMenuRequest parse_context_request(std::string_view window_label, std::string_view tab_id, const url::Url& url);

bool is_loopback_or_app_url(const url::Url& url, const NavigationRules& rules);

// parvello://auth/callback, without credentials, port or fragment, at most
// 8192 bytes.
bool is_sign_in_callback_url(const url::Url& url);
// The callback carried by the identity service's redirect page, if the URL
// is that page and carries exactly one valid callback.
std::optional<url::Url> sign_in_callback_from_redirect_page(const url::Url& url, const NavigationRules& rules);

// The identity service's authorize page (its origin, the path
// "/auth/connect/login"), whose query carries a sign-in's state and code
// challenge.
bool is_sign_in_authorize_url(const url::Url& url, const NavigationRules& rules);
// An address as the browser keeps it on disk (history, the session file):
// the authorize page without its query or fragment, any other address as
// given.
std::string address_to_keep(std::string_view address, const NavigationRules& rules);

// The URL's text for a log line: a password in it is left out, and so is the
// shortcut token wherever it appears, and the authorize page's query; of a
// private window's page nothing (`page_address_for_log`).
std::string url_for_log(const url::Url& url, const NavigationRules& rules, PagePrivacy privacy);
// The same for an address the engine reports as text ("[LOAD] ..."); text
// that does not parse keeps everything but the token.
std::string address_for_log(std::string_view address, const NavigationRules& rules, PagePrivacy privacy);
// The line of a page load's start.
std::string load_started_line(std::string_view address, const NavigationRules& rules, PagePrivacy privacy);
// The line of a popup window that could not be opened.
std::string popup_failure_line(std::string_view address, std::string_view error, const NavigationRules& rules,
                               PagePrivacy privacy);

// An http or https URL: the only addresses a page can have opened in a tab or
// a window. Anything else a page hands over (data:, blob:, about:,
// javascript:, our own schemes) opens nothing: it is never read as typed
// text, which would make a search of it.
bool is_web_address(const url::Url& url);
// A link a page handed over, as the address to open: its serialisation, which
// reads back as the same address, when it is an absolute web address.
std::optional<std::string> page_web_address(std::string_view link);
// What a log line keeps of an address that is not opened: its scheme and
// size ("data: (5123 bytes)"), none of what it carries.
std::string address_summary(const url::Url& url);
// The line for an address the system's opener could not open: its summary
// and the opener's reason, with the address taken out of the reason too.
std::string external_open_failure_line(const url::Url& url, std::string_view reason);

// ---------------------------------------------------------------------------
// Navigation hook

namespace nav_action {
struct None {};                         // cancelled without a trace
struct SignIn { url::Url callback; };   // hand to the sign-in service
struct Shortcut { std::string intent; };// `shortcut` event to the window
struct Context { ContextMenuRequest request; };
struct External { url::Url url; };      // the system's default handler
}  // namespace nav_action

using NavigationAction =
    std::variant<nav_action::None, nav_action::SignIn, nav_action::Shortcut, nav_action::Context, nav_action::External>;

struct NavigationDecision {
  bool allow = false;
  NavigationAction action;
  std::optional<std::string> log;  // the "[NAV] ..." line, when one is due
};

// An address for another program (mailto:, tel:, magnet: ...) is handed to
// the system only when the navigation follows the user's own gesture in the
// page; otherwise nothing opens and the line keeps its scheme alone.
NavigationDecision decide_navigation(const url::Url& url, const NavigationRules& rules, std::string_view window_label,
                                     std::string_view tab_id, host::UserGesture gesture, PagePrivacy privacy);

// ---------------------------------------------------------------------------
// New-window hook (always denies; the action says what opens instead)

inline constexpr double POPUP_MIN_WIDTH = 240;
inline constexpr double POPUP_MAX_WIDTH = 1440;
inline constexpr double POPUP_MIN_HEIGHT = 160;
inline constexpr double POPUP_MAX_HEIGHT = 1080;

struct PopupSize {
  double width = 0;
  double height = 0;
  bool operator==(const PopupSize&) const = default;
};

// Within the limits; a value that is not finite becomes the lower limit.
PopupSize clamp_popup_size(PopupSize requested);

enum class PopupKind : std::uint8_t { Window, Tab };
std::string_view popup_kind_word(PopupKind kind);

namespace window_action {
struct OpenLink { url::Url target; };   // a tab in the opener's window
struct SignIn { url::Url callback; };
struct Popup {
  std::string url;
  PopupKind kind = PopupKind::Tab;
  PopupSize size;                       // 0 x 0 for a tab
  // A tab behind the opener's (a middle-click or Ctrl+click); a window
  // always comes in front.
  host::NewPagePlacement placement = host::NewPagePlacement::Front;
};
struct NotOpened {};                    // nothing opens
}  // namespace window_action

using NewWindowAction =
    std::variant<window_action::OpenLink, window_action::SignIn, window_action::Popup, window_action::NotOpened>;

struct NewWindowDecision {
  NewWindowAction action;
  std::optional<std::string> log;  // the "[POPUP] ..." line, when one is due
};

// A popup (the link hand-off among them) opens only in answer to the user's
// own gesture, from whichever frame asked; one without opens nothing.
NewWindowDecision decide_new_window(const url::Url& url, std::optional<PopupSize> requested,
                                    const NavigationRules& rules, host::UserGesture gesture,
                                    host::NewPagePlacement placement, PagePrivacy privacy);

PopupRequest popup_request_payload(std::string_view url, std::optional<std::uint64_t> predecessor_visit_id,
                                   host::NewPagePlacement placement);

}  // namespace parvello

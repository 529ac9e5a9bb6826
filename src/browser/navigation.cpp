/*
 * Decides what a page's navigation or new-window request leads to, using the parsed URL and the
 * rules passed in, and builds the log lines that go with it. decide_navigation and
 * decide_new_window look for a sign-in hand-off first, then for the browser's own schemes and
 * ordinary web addresses, and return an action for the caller to carry out. The order of these
 * tests matters, as the first match wins. Query values are read through a cursor that callers can
 * resume to detect a repeated value. No state is kept between calls.
 */
#include "src/browser/navigation.h"

#include <algorithm>
#include <cmath>

#include "platform/json/json.h"
#include "platform/text/text.h"
#include "src/browser/page_tokens.h"

namespace parvello {

namespace {

constexpr std::string_view kOpenLinkPath = "/open-link";
constexpr std::string_view kTokenInLog = "(token)";
constexpr std::size_t kCallbackMaxBytes = 8192;
constexpr std::array<std::string_view, 6> kExternalSchemes = {"tel", "sms", "mailto", "callto", "webcal", "magnet"};

bool has_credentials(const url::Url& url) { return !url.username().empty() || !url.password().empty(); }

bool is_known_intent(std::string_view intent) {
  return std::find(SHORTCUT_INTENTS.begin(), SHORTCUT_INTENTS.end(), intent) != SHORTCUT_INTENTS.end();
}

// The host carries the token and the path names the intent: with the right token, "/back" gives
// the shortcut "back". Any mismatch gives None, so the page's request ends with no event.
NavigationAction shortcut_action(const url::Url& url, const NavigationRules& rules, std::string_view window_label,
                                 std::string_view tab_id) {
  if (!url.has_host()) return nav_action::None{};
  std::string_view intent = url.path();
  while (intent.starts_with('/')) intent.remove_prefix(1);
  if (intent.empty()) return nav_action::None{};
  // Two empty strings compare equal, so the tests for emptiness keep an unset token from matching
  // a URL with an empty host.
  if (url.host().empty() || rules.shortcut_token.empty() || url.host() != rules.shortcut_token) {
    return nav_action::None{};
  }
  if (!is_known_intent(intent)) return nav_action::None{};
  // "context" is also a known intent, so it must be picked out before the general return, which
  // would drop the link and text in its query.
  if (intent == "context") return nav_action::Context{parse_context_request(window_label, tab_id, url)};
  return nav_action::Shortcut{std::string(intent)};
}

void replace_all(std::string& text, std::string_view what, std::string_view with) {
  // An empty string is found at every position, so without this return the loop would keep
  // inserting and never end.
  if (what.empty()) return;
  // The search resumes after the inserted text, so a replacement that contains the searched text,
  // as "(token)" contains "token", is not replaced again.
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

}  // namespace

// On `url=a&x=1&url=b` successive calls with one cursor give a, then b, then nothing. Callers that
// accept only one value call it twice and require the second call to find none.
std::optional<std::string> find_url_query_value(std::string_view& cursor) {
  while (auto pair = url::next_form_pair(cursor)) {
    if (pair->name == "url") return std::move(pair->value);
  }
  return std::nullopt;
}

ContextMenuRequest parse_context_request(std::string_view window_label, std::string_view tab_id, const url::Url& url) {
  ContextMenuRequest request{std::string(window_label), std::string(tab_id), std::nullopt, std::nullopt, false};
  std::string_view cursor = url.query().value_or(std::string_view{});
  while (auto pair = url::next_form_pair(cursor)) {
    if (pair->name == "link") {
      // A link over the limit is dropped whole, since a shortened one would be a different
      // address. If the name repeats, the last link within the limit wins.
      if (pair->value.size() <= CONTEXT_LINK_MAX_BYTES) request.link = std::move(pair->value);
    } else if (pair->name == "text") {
      // Trimming only tests for blank text; what is stored keeps its outer spaces and is cut to
      // 240 characters, because it need not be exact as a link must.
      if (!text::trim(pair->value).empty()) {
        request.text = std::string(text::truncate_chars(pair->value, CONTEXT_TEXT_MAX_CHARS));
      }
    }
  }
  return request;
}

// The port plays no part: localhost on port 3000 matches just as on the default port. The app's
// scheme matches whatever the host.
bool is_loopback_or_app_url(const url::Url& url, const NavigationRules& rules) {
  if (url.scheme() == rules.app_scheme) return true;
  if (url.scheme() != "http" && url.scheme() != "https") return false;
  if (!url.has_host()) return false;
  const std::string_view host = url.host();
  return host == "localhost" || host == "127.0.0.1" || host == "[::1]" || host == rules.app_host;
}

bool is_sign_in_callback_url(const url::Url& url) {
  return url.scheme() == "parvello" && url.host() == "auth" && url.path() == "/callback" && !has_credentials(url) &&
         !url.port() && !url.fragment() && url.href().size() <= kCallbackMaxBytes;
}

std::optional<url::Url> sign_in_callback_from_redirect_page(const url::Url& url, const NavigationRules& rules) {
  // An empty identity host means none is configured, and then no URL counts as the redirect page.
  if (url.scheme() != rules.identity_scheme || rules.identity_host.empty() || url.host() != rules.identity_host) {
    return std::nullopt;
  }
  // Both ports are optional values, so a rule without a port matches only a URL without one.
  if (url.port() != rules.identity_port || has_credentials(url) || url.path() != "/auth/connect/redirecting" || url.fragment()) {
    return std::nullopt;
  }
  std::string_view cursor = url.query().value_or(std::string_view{});
  auto inner = find_url_query_value(cursor);
  // The second lookup continues from where the first stopped. A page with two `url` values is
  // refused, as it would be unclear which callback is meant.
  if (!inner || find_url_query_value(cursor)) return std::nullopt;
  auto callback = url::parse(*inner);
  // The carried address must pass the same test as a callback the page navigates to directly.
  if (!callback || !is_sign_in_callback_url(*callback)) return std::nullopt;
  return std::move(*callback);
}

bool is_sign_in_authorize_url(const url::Url& url, const NavigationRules& rules) {
  return !rules.identity_host.empty() && url.scheme() == rules.identity_scheme && url.host() == rules.identity_host &&
         url.port() == rules.identity_port && url.path() == "/auth/connect/login";
}

namespace {

// The text up to its query or fragment; in a serialised URL the first '?' or
// '#' starts one of them (any in the user name or the path is encoded).
std::string without_query(std::string text) {
  // find_first_of gives npos, the largest size, when neither mark is present, so the minimum keeps
  // the whole text. `a/b?c#d` becomes `a/b`.
  text.resize(std::min(text.size(), text.find_first_of("?#")));
  return text;
}

}  // namespace

std::string address_to_keep(std::string_view address, const NavigationRules& rules) {
  auto parsed = url::parse(address);
  // Other addresses, and text that does not parse, come back exactly as given; only the authorize
  // page is serialised anew.
  if (!parsed || !is_sign_in_authorize_url(*parsed, rules)) return std::string(address);
  return without_query(parsed->href());
}

std::string url_for_log(const url::Url& url, const NavigationRules& rules, PagePrivacy privacy) {
  std::string text = url.href();
  const std::string_view password = url.password();
  // The password must be cut before the other replacements, because its offset is counted in the
  // unchanged serialisation. The subtraction relies on password() being a view into the same
  // buffer that href() exposes.
  if (!password.empty()) {
    // The password sits between the user name's ':' and the '@'; without a
    // user name the '@' goes too.
    const auto start = static_cast<std::size_t>(password.data() - url.href().data());
    if (url.username().empty()) {
      // `:pw@h` has its password at offset 1, so 4 characters go from offset 0 and `h` is left.
      text.erase(start - 1, password.size() + 2);
    } else {
      // `u:pw@h` loses the 3 characters `:pw` and becomes `u@h`.
      text.erase(start - 1, password.size() + 1);
    }
  }
  replace_all(text, rules.shortcut_token, kTokenInLog);
  // The test reads the parsed URL, not the edited text, so the replacements above cannot change
  // its answer.
  if (is_sign_in_authorize_url(url, rules)) text = without_query(std::move(text));
  return page_address_for_log(privacy, std::move(text));
}

std::string address_for_log(std::string_view address, const NavigationRules& rules, PagePrivacy privacy) {
  if (auto parsed = url::parse(address)) return url_for_log(*parsed, rules, privacy);
  std::string text(address);
  replace_all(text, rules.shortcut_token, kTokenInLog);
  return page_address_for_log(privacy, std::move(text));
}

std::string load_started_line(std::string_view address, const NavigationRules& rules, PagePrivacy privacy) {
  return "[LOAD] " + address_for_log(address, rules, privacy);
}

std::string popup_failure_line(std::string_view address, std::string_view error, const NavigationRules& rules,
                               PagePrivacy privacy) {
  return "parvello: could not open a popup for `" + address_for_log(address, rules, privacy) + "`: " +
         std::string(error);
}

bool is_web_address(const url::Url& url) { return url.scheme() == "http" || url.scheme() == "https"; }

std::optional<std::string> page_web_address(std::string_view link) {
  auto parsed = url::parse(link);
  if (!parsed || !is_web_address(*parsed)) return std::nullopt;
  return parsed->href();
}

std::string address_summary(const url::Url& url) {
  return std::string(url.scheme()) + ": (" + std::to_string(url.href().size()) + " bytes)";
}

namespace {

// An address that is not opened, as a log line names it: its summary, and of
// a private window's page nothing (the scheme and size say what it was).
std::string summary_for_log(const url::Url& url, PagePrivacy privacy) {
  return page_address_for_log(privacy, address_summary(url));
}

}  // namespace

std::string external_open_failure_line(const url::Url& url, std::string_view reason) {
  const std::string summary = address_summary(url);
  std::string said(reason);
  // The opener may name what it was given, the mail's body and all.
  const std::string href = url.href();
  // Every occurrence is replaced, and the search goes on after the inserted summary. An empty
  // address would match everywhere, hence the test for it.
  for (auto at = said.find(href); !href.empty() && at != std::string::npos; at = said.find(href, at + summary.size())) {
    said.replace(at, href.size(), summary);
  }
  return "parvello: could not open `" + summary + "`: " + said;
}

NavigationDecision decide_navigation(const url::Url& url, const NavigationRules& rules, std::string_view window_label,
                                     std::string_view tab_id, host::UserGesture gesture, PagePrivacy privacy) {
  // The redirect page is an ordinary web address that the last step could allow to load, so it has
  // to be recognised before that step.
  if (auto callback = sign_in_callback_from_redirect_page(url, rules)) {
    return {false, nav_action::SignIn{std::move(*callback)}, std::nullopt};
  }
  const std::string_view scheme = url.scheme();
  // The browser's own schemes return without a log line, whether or not they lead to an action.
  if (scheme == SHORTCUT_SCHEME) return {false, shortcut_action(url, rules, window_label, tab_id), std::nullopt};
  if (scheme == "parvello") {
    if (is_sign_in_callback_url(url)) return {false, nav_action::SignIn{url}, std::nullopt};
    return {false, nav_action::None{}, std::nullopt};
  }
  if (std::find(kExternalSchemes.begin(), kExternalSchemes.end(), scheme) != kExternalSchemes.end()) {
    if (gesture == host::UserGesture::Present) return {false, nav_action::External{url}, std::nullopt};
    return {false, nav_action::None{}, "[NAV] refuse " + std::string(scheme) + ": without a user gesture"};
  }
  // `about` counts as web here, though is_web_address leaves it out: a page may navigate to
  // about:blank but cannot have it opened as a popup.
  const bool web = is_web_address(url) || scheme == "about";
  // Loopback hosts and the browser's own interface are refused even over http or https, so a
  // content page cannot navigate a tab to them.
  const bool allow = web && !is_loopback_or_app_url(url, rules);
  // An address of any other scheme may carry the page's content (data:,
  // javascript:): the line keeps only its scheme and size.
  std::string line = std::string("[NAV] ") + (allow ? "allow " : "refuse ") +
                     (web ? url_for_log(url, rules, privacy) : summary_for_log(url, privacy));
  return {allow, nav_action::None{}, std::move(line)};
}

PopupSize clamp_popup_size(PopupSize requested) {
  const auto clamp = [](double value, double low, double high) {
    // std::clamp would hand NaN back unchanged, so finiteness is tested first. A request of 5000
    // by 100 becomes 1440 by 160, and an infinite width becomes 240, not 1440.
    return std::isfinite(value) ? std::clamp(value, low, high) : low;
  };
  return {clamp(requested.width, POPUP_MIN_WIDTH, POPUP_MAX_WIDTH),
          clamp(requested.height, POPUP_MIN_HEIGHT, POPUP_MAX_HEIGHT)};
}

std::string_view popup_kind_word(PopupKind kind) { return kind == PopupKind::Window ? "window" : "tab"; }

namespace {

// Reads the link hand-off, a URL in the shortcut scheme with the token as host, the path
// "/open-link" and one `url` value. It gives the address inside only when that is http or https
// and is neither loopback nor the browser's own interface; otherwise none.
std::optional<url::Url> open_link_target(const url::Url& url, const NavigationRules& rules) {
  if (url.scheme() != SHORTCUT_SCHEME || !url.has_host()) return std::nullopt;
  if (rules.shortcut_token.empty() || url.host() != rules.shortcut_token || url.path() != kOpenLinkPath) {
    return std::nullopt;
  }
  if (has_credentials(url) || url.port() || url.fragment()) return std::nullopt;
  std::string_view cursor = url.query().value_or(std::string_view{});
  auto value = find_url_query_value(cursor);
  if (!value) return std::nullopt;
  auto target = url::parse(*value);
  if (!target || find_url_query_value(cursor)) return std::nullopt;
  if (target->scheme() != "http" && target->scheme() != "https") return std::nullopt;
  if (is_loopback_or_app_url(*target, rules)) return std::nullopt;
  return std::move(*target);
}

}  // namespace

NewWindowDecision decide_new_window(const url::Url& url, std::optional<PopupSize> requested,
                                    const NavigationRules& rules, host::UserGesture gesture,
                                    host::NewPagePlacement placement, PagePrivacy privacy) {
  // A requested size is what makes the popup a window; without one it is a tab.
  const PopupKind kind = requested ? PopupKind::Window : PopupKind::Tab;
  // The sign-in hand-off opens nothing the user sees: it needs no gesture.
  if (auto callback = sign_in_callback_from_redirect_page(url, rules)) {
    return {window_action::SignIn{std::move(*callback)}, std::nullopt};
  }
  if (is_sign_in_callback_url(url)) return {window_action::SignIn{url}, std::nullopt};
  if (gesture != host::UserGesture::Present) {
    return {window_action::NotOpened{}, "[POPUP] " + std::string(popup_kind_word(kind)) + " " +
                                            summary_for_log(url, privacy) + " not opened without a user gesture"};
  }
  // This must come before the web address test, which the shortcut scheme would fail. A hand-off
  // that breaks one of its rules falls through to that test and opens nothing, and its log line
  // holds only the summary, without the token.
  if (auto target = open_link_target(url, rules)) return {window_action::OpenLink{std::move(*target)}, std::nullopt};
  if (!is_web_address(url)) {
    return {window_action::NotOpened{},
            "[POPUP] " + std::string(popup_kind_word(kind)) + " " + summary_for_log(url, privacy) + " not opened"};
  }
  window_action::Popup popup{url.href(), kind, {}, host::NewPagePlacement::Front};
  // A window takes the clamped size and stays in front; a tab keeps the size 0 by 0 and takes the
  // placement the engine reported.
  if (requested) {
    popup.size = clamp_popup_size(*requested);
  } else {
    popup.placement = placement;
  }
  // The line is built before the return because it reads popup.kind, and popup is moved from
  // there.
  std::string line =
      std::string("[POPUP] ") + std::string(popup_kind_word(popup.kind)) + " " + url_for_log(url, rules, privacy);
  return {std::move(popup), std::move(line)};
}

PopupRequest popup_request_payload(std::string_view url, std::optional<std::uint64_t> predecessor_visit_id,
                                   host::NewPagePlacement placement) {
  // The fields are filled by position, so the order here must follow PopupRequest's. The placement
  // shrinks to a flag that is true only for Behind.
  return PopupRequest{placement == host::NewPagePlacement::Behind, predecessor_visit_id,
                      StoredAddress::kept(std::string(url))};
}

}  // namespace parvello

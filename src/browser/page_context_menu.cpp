/*
 * Decides what the page's context menu offers and shows it. context_request_from_engine turns the
 * engine's right-click into the browser's request and bounds the link and the selection.
 * show_page_context_menu builds the entries from a request, stores the request as the menu context
 * in BrowserState, and only then pops the menu up, so the context is in place when a choice is
 * made. The entries depend on the request alone and can be built without a window.
 */
#include "src/browser/page_context_menu.h"

#include "platform/log/log.h"
#include "platform/text/text.h"
#include "src/tab_model/browser_state.h"

namespace parvello {

namespace {

constexpr std::size_t kMaxLabelChars = 48;
// 45 kept characters plus the ellipsis and the closing quote make 47, so a cut label stays within
// the 48.
constexpr std::size_t kCutLabelChars = 45;

host::MenuItem item(std::string id, std::string label) {
  host::MenuItem entry;
  entry.id = std::move(id);
  entry.text = std::move(label);
  return entry;
}

host::MenuItem separator() { return host::MenuItem{}; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

bool starts_with_dash_or_dot(std::string_view text) {
  return !text.empty() && (text.front() == '-' || text.front() == '.');
}

bool ends_with_dash_or_dot(std::string_view text) {
  return !text.empty() && (text.back() == '-' || text.back() == '.');
}

// For example.com/path the host is example.com, its last dot is at 7, the ending is com and the
// name example. Without a scheme only the ending and the outer edges of the name are checked, so a
// pass means the text looks like an address, not that it is valid.
bool looks_like_address(std::string_view text) {
  const std::string_view trimmed = text::trim(text);
  if (trimmed.empty() || text::contains_white_space(trimmed)) return false;
  if (trimmed.starts_with("http://") || trimmed.starts_with("https://")) return true;
  const std::string_view host = trimmed.substr(0, trimmed.find_first_of("/?#"));
  const std::size_t dot = host.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view tld = host.substr(dot + 1);
  if (tld.size() < 2) return false;
  for (char c : tld) {
    if (!is_ascii_letter(c)) return false;
  }
  const std::string_view name = host.substr(0, dot);
  return !starts_with_dash_or_dot(name) && !ends_with_dash_or_dot(name);
}

std::string append_ellipsis_quote(std::string label) { return label + "\u2026\u201D"; }

std::string cut_menu_label(std::string_view label) {
  if (text::char_count(label) <= kMaxLabelChars) return std::string(label);
  return append_ellipsis_quote(std::string(text::truncate_chars(label, kCutLabelChars)));
}

std::vector<host::MenuItem> page_context_menu_entries(const ContextMenuRequest& request) {
  std::vector<host::MenuItem> entries;
  if (request.link) {
    entries.push_back(item("ctx-open-link-tab", "Open link in new tab"));
    entries.push_back(item("ctx-open-link-window", "Open link in new window"));
    entries.push_back(item("ctx-copy-link", "Copy link address"));
    entries.push_back(separator());
  }
  if (request.text) {
    // An editable field gets no Copy entry from here, while search and open stay.
    if (!request.editable) entries.push_back(item("ctx-copy", "Copy"));
    entries.push_back(item("ctx-search", cut_menu_label("Search for \u201C" + *request.text + "\u201D")));
    if (looks_like_address(*request.text)) {
      entries.push_back(item("ctx-open-selection", cut_menu_label("Open \u201C" + *request.text + "\u201D in a new tab")));
    }
    entries.push_back(separator());
  }
  entries.push_back(item("ctx-back", "Back"));
  entries.push_back(item("ctx-forward", "Forward"));
  entries.push_back(item("ctx-reload", "Reload"));
  entries.push_back(separator());
  entries.push_back(item("ctx-view-source", "View page source"));
  entries.push_back(item("ctx-save-page", "Save page as\u2026"));
  entries.push_back(item("ctx-copy-page-url", "Copy page address"));
  entries.push_back(separator());
  entries.push_back(item("ctx-print", "Print\u2026"));
  entries.push_back(item("ctx-devtools", "Open DevTools"));
  return entries;
}

void show_page_context_menu(const host::AppHost& app, const ContextMenuRequest& request) {
  const auto fail = [](const std::string& error) {
    log::log_line("parvello: could not show a context menu: " + error);
  };
  // Checked first, so a request for a window that is gone leaves the stored context as it was.
  if (!app.find_window(request.window_label)) return fail("no window labelled `" + request.window_label + "`");
  host::Menu menu{page_context_menu_entries(request)};
  if (auto state = app.try_state<BrowserState>()) {
    state->menu_context.with([&](std::optional<MenuContext>& slot) {
      slot = MenuContext{request.window_label, request.tab_id, request.link, request.text};
    });
  }
  if (auto shown = app.popup_menu(request.window_label, menu); !shown) fail(shown.error());
}

ContextMenuRequest context_request_from_engine(const std::string& window_label, const std::string& tab_id,
                                               const host::ContextMenuRequest& engine_request) {
  ContextMenuRequest request{window_label, tab_id, std::nullopt, std::nullopt, engine_request.editable};
  // An overlong link is dropped, since a shortened address would point elsewhere; an overlong
  // selection is only cut.
  if (!engine_request.link_url.empty() && engine_request.link_url.size() <= kMaxMenuLinkBytes) {
    request.link = engine_request.link_url;
  }
  // Trimming only decides whether there is a selection; the stored text keeps its blanks.
  if (!text::trim(engine_request.selection).empty()) {
    request.text = std::string(text::truncate_chars(engine_request.selection, kMaxMenuTextChars));
  }
  return request;
}

}  // namespace parvello

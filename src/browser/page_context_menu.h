// The page context menu: the browser's own native menu for a right-click in
// a page. The menu's choices are carried out by `on_menu_event`.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/host/app_host.h"
#include "src/browser/navigation.h"

namespace parvello {

// Selections and links as the engine reports them are cut like the page
// script's: a link over 2048 bytes or a blank selection is none.
inline constexpr std::size_t kMaxMenuLinkBytes = 2048;
inline constexpr std::size_t kMaxMenuTextChars = 240;

// Offer "Open “…” in a new tab" for this selection.
bool looks_like_address(std::string_view text);
bool starts_with_dash_or_dot(std::string_view text);
bool ends_with_dash_or_dot(std::string_view text);
// At most 48 characters: longer labels keep 45 and end in "…”".
std::string cut_menu_label(std::string_view label);
std::string append_ellipsis_quote(std::string label);

// The entries of the menu for a request; a separator has an empty id.
std::vector<host::MenuItem> page_context_menu_entries(const ContextMenuRequest& request);

// Builds the menu, stores the request as the menu context, pops it up.
// Failures end in one log line.
void show_page_context_menu(const host::AppHost& app, const ContextMenuRequest& request);

// The engine's own context-menu request (a right-click no page script took)
// as the browser's request, for this tab.
ContextMenuRequest context_request_from_engine(const std::string& window_label, const std::string& tab_id,
                                               const host::ContextMenuRequest& engine_request);

}  // namespace parvello

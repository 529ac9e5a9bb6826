// The one handler of native menu choices: it takes the stored menu context
// and carries out the chosen item of the page or tab context menu.
#pragma once

#include <optional>
#include <string>

#include "platform/host/app_host.h"
#include "src/tab_model/browser_state.h"
#include "src/tab_model/tab_target.h"
#include "platform/url/url.h"

namespace parvello {

void on_menu_event(host::AppHost& app, const std::string& item_id);

void write_clipboard_text(const host::AppHost& app, const std::optional<std::string>& text);
std::optional<std::string> tab_page_url(BrowserState& state, const std::string& window_label,
                                        const std::string& tab_id);
std::expected<WindowRequest, WindowManagerError> link_window_request(BrowserState& state,
                                                                     const std::string& window_label,
                                                                     const std::string& tab_id);
std::optional<url::Url> web_target_url(const std::optional<TabTarget>& target);
// A new tab at a web address the menu built or checked (a search, the
// selection as typed by the user: the browser's; a page's link: the page's).
runtime::Task<void> open_link_tab_task(host::AppHost app, std::string window_label, url::Url address,
                                       AddressSource source);
runtime::Task<void> open_link_window_task(host::AppHost app, WindowRequest request, std::vector<SessionTab> tabs);

}  // namespace parvello

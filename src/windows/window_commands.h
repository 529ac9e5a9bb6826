// The commands of windows and tabs, and the pieces the application's setup
// step and exit hook call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "contract/records/tabs.h"
#include "platform/host/app_host.h"
#include "src/dispatch/dispatcher.h"

namespace parvello {

// Registers every command of windows and tabs (these, and through
// `add_tab_commands` those of tab_commands.h).
void add_windows_commands(CommandHandlers& handlers);

// Command handlers; the dispatcher hands each its arguments decoded, in the
// command table's order, and sends the answer each returns.
// Async: each runs as a task.
runtime::Task<Answered<std::string>> create_window_command(host::AppHost app, const host::Invocation& inv);
runtime::Task<Answered<std::string>> create_private_window_command(host::AppHost app, const host::Invocation& inv);
// What the user typed into the address field, in a new tab; without text,
// the New Tab page.
runtime::Task<Answered<TabView>> create_tab_command(host::AppHost app, const host::Invocation& inv,
                                                    std::optional<TypedText> url,
                                                    std::optional<std::uint64_t> predecessor_visit_id,
                                                    std::optional<bool> background);
// The interface's one way to open an address the browser stored (a
// bookmark's, a visit's, a closed tab's, a tab's, a page's popup, one of the
// browser's pages): in the tab `tab_id`, or without one in a new tab of the
// caller's window (in front, or behind with `background`; with `from_page`,
// a page's link or popup, which the tab shows and keeps only once its
// document commits). Never read as typed text: an address that names no web
// page (http, https) nor one of the browser's pages opens nothing and
// answers `kOpensNoPage`.
runtime::Task<Answered<void>> open_stored_address_command(host::AppHost app, const host::Invocation& inv,
                                                          StoredAddress url, std::optional<std::string> tab_id,
                                                          std::optional<std::uint64_t> predecessor_visit_id,
                                                          std::optional<bool> background,
                                                          std::optional<bool> from_page);
runtime::Task<Answered<void>> activate_tab_command(host::AppHost app, const host::Invocation& inv, std::string tab_id);
runtime::Task<Answered<void>> focus_tab_command(host::AppHost app, const host::Invocation& inv, std::string tab_id);
runtime::Task<Answered<bool>> set_tab_muted_command(host::AppHost app, const host::Invocation& inv, std::string tab_id,
                                                    bool muted);
runtime::Task<Answered<std::string>> browser_ui_ready_command(host::AppHost app, const host::Invocation& inv);

// Setup step: registers `main` as the first browser window and watches it.
void setup_browser_windows(const host::AppHost& app, const std::filesystem::path& data_dir);
// Exit hook: on both exit events the session is written once more.
void save_session_on_exit(const host::AppHost& app, const host::RunEvent& event);

}  // namespace parvello

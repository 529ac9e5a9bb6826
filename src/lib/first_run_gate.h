// The first-run gate: on a first start the `setup` window runs the guided
// setup while `main` waits hidden; finishing it (or closing the window)
// sets `bui_complete`, sends `bui-completed` and brings `main` forward.
// When the flag cannot be saved the first run still ends for this process
// (`bui-completed` is sent) and `complete_bui` answers the failure, leaving
// the calling window open; the flow shows again at the next start.
#pragma once

#include <string_view>

#include "contract/command_table.h"
#include "platform/host/app_host.h"

namespace parvello {

inline constexpr std::string_view kMainUnavailable = "main window is unavailable";

// The `setup` window: a copy of `main`'s configuration with its own label,
// title and sizes, visible, decorated and not resizable.
host::WindowConfig setup_window_config();

// Shows `main` when setup was completed, else opens `setup` and leaves
// `main` hidden. The error of the first failing window operation.
host::Result<> run_first_run_gate(const host::AppHost& app, const host::HostWindow& main);

// The `setup` window's handler; acts only on its destruction.
void on_setup_window_event(const host::AppHost& app, const host::WindowEvent& event);

// Commands `bui_complete` and `complete_bui` (sync, not guarded).
Answered<bool> bui_complete_command(const host::AppHost& app, const host::Invocation& invocation);
Answered<void> complete_bui_command(const host::AppHost& app, const host::Invocation& invocation);

}  // namespace parvello

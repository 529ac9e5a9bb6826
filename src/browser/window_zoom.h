// Page zoom of a browser window: one factor per strip, applied to every live
// content webview of the window.
#pragma once

#include <string>
#include <string_view>

#include "contract/command_table.h"
#include "platform/host/app_host.h"
#include "src/tab_model/browser_state.h"

namespace parvello {

enum class ZoomDirection : std::uint8_t { In = 0, Out = 1, Reset = 2 };

// "in", "out" or "reset" exactly; none otherwise.
std::optional<ZoomDirection> zoom_direction_from_text(std::string_view text);
// The factor one step gives: clamped to [0.25, 5.0], then rounded to
// hundredths, halves away from zero.
double next_zoom(double factor, ZoomDirection direction);

// Sets every live content webview of the window to its stored factor.
void apply_window_zoom(const host::AppHost& app, BrowserState& state, const std::string& window_label);

// The `shortcut` intent of a zoom step asked for in a page.
std::string_view zoom_shortcut_intent(host::ZoomStep step);
// A zoom step the user asks for in the tab's page (a notch of the wheel with
// Ctrl held) reaches the window's interface as the `zoom-in` or `zoom-out`
// shortcut, as the zoom keys pressed in a page do: the interface steps the
// window's one factor and has the PDF bar read it again.
void wire_zoom_requested(const host::AppHost& app, const std::string& tab_id, const std::string& window_label);

// The caller window's factor; after one step, the new one.
Answered<double> get_zoom_command(const host::AppHost& app, const host::Invocation& inv);
runtime::Task<Answered<double>> zoom_window_command(host::AppHost app, const host::Invocation& inv,
                                                    std::string direction);

}  // namespace parvello

#include "src/windows/browser_windows.h"

#include <algorithm>
#include <iterator>

#include "context/app_context.h"
#include "src/tab_model/private_session.h"
#include "src/windows/layout.h"
#include "src/windows/session.h"
#include "src/windows/tab_closing.h"
#include "src/windows/tabs.h"

namespace parvello {

std::string_view platform_name() {
#if defined(_WIN32)
  return "windows";
#elif defined(__APPLE__)
  return "macos";
#elif defined(__linux__)
  return "linux";
#else
  return "other";
#endif
}

host::Result<std::string> create_browser_window(const host::AppHost& app, const WindowRequest& request,
                                                std::vector<SessionTab> staged,
                                                const std::function<void(const std::string&)>& before_build,
                                                WindowFocus focus) {
  auto state = app.try_state<BrowserState>();
  if (!state) return std::unexpected(std::string("the window manager has no profile yet"));
  // Registered before it exists, so that its interface's first calls and its
  // first tab already see its kind and privacy; in the same step as its
  // label and session are chosen, so that no other window's end can end the
  // private session it joins in between.
  auto admitted = admit_window(*state, request);
  if (!admitted) return std::unexpected(admitted.error().message());
  const std::string label = admitted->first;
  const bool has_staged = !staged.empty();
  if (has_staged) stage_window_tabs(*state, label, std::move(staged));

  host::WindowConfig config = main_window_config();
  config.label = label;
  config.visible = true;
  config.focused = focus == WindowFocus::Take;
  // A popup is sized to what its page asked for once it exists.
  if (request.kind == WindowKind::Popup) config.min_size = host::LogicalSize{kPopupMinWidth, kPopupMinHeight};

  if (before_build) before_build(label);
  auto window = app.create_window(config);
  if (!window) {
    forget_window(app, *state, label);
    state->staged_tabs.with([&](auto& list) { std::erase_if(list, [&](const auto& s) { return s.label == label; }); });
    return std::unexpected(window.error());
  }
  watch_browser_window(app, *window);
  if (focus == WindowFocus::Take) (void)window->set_focus();
  return label;
}

void watch_browser_window(const host::AppHost& app, const host::HostWindow& window) {
  WeakApp weak(app);
  window.on_window_event([weak, label = window.label()](const host::WindowEvent& event) {
    if (auto strong = weak.lock()) on_browser_window_event(*strong, label, event);
  });
}

namespace {

void on_browser_window_destroyed(const host::AppHost& app, BrowserState& state, const std::string& label) {
  // Read before the window's record goes.
  const bool keeps_tabs = window_keeps_records(state, label) && session_keeps_window(state, label);
  auto tabs = state.strips.with([&](auto& strips) {
    std::vector<TabRecord> gone;
    auto it = std::find_if(strips.begin(), strips.end(), [&](const auto& s) { return s.label == label; });
    if (it != strips.end()) gone = std::move(it->tabs);
    std::erase_if(strips, [&](const auto& s) { return s.label == label; });
    return gone;
  });
  auto staged = state.staged_tabs.with([&](auto& list) {
    std::vector<SessionTab> gone;
    for (auto& s : list) {
      if (s.label == label) std::move(s.tabs.begin(), s.tabs.end(), std::back_inserter(gone));
    }
    std::erase_if(list, [&](const auto& s) { return s.label == label; });
    return gone;
  });
  // Whatever the window's tabs left behind them goes with them.
  for (const TabRecord& tab : tabs) let_tab_state_go(app, state, tab);
  forget_window(app, state, label);
  // At exit the windows close one by one; each save would drop one more
  // window from the session the exit hook has just written.
  if (app.exiting()) return;
  // The window's tabs leave the session with it: they are closed tabs, kept
  // (closed.json first) so that they can be reopened. When no window is left
  // for the session to save, the file keeps them as they were and nothing
  // is closed (the last window's close ends the program).
  if (keeps_tabs && (!tabs.empty() || !staged.empty()) && !collect_session(state).empty()) {
    keep_tabs_of_closed_window(app, tabs, staged);
  }
  save_session(app);
}

}  // namespace

void on_browser_window_event(const host::AppHost& app, const std::string& label, const host::WindowEvent& event) {
  auto state = app.try_state<BrowserState>();
  if (!state) return;
  switch (event.kind) {
    case host::WindowEvent::Kind::Resized:
    case host::WindowEvent::Kind::ScaleFactorChanged:
      layout_window(app, *state, label);
      return;
    case host::WindowEvent::Kind::Destroyed:
      on_browser_window_destroyed(app, *state, label);
      return;
    case host::WindowEvent::Kind::CloseRequested:
      return;
  }
}

WindowInfo window_info(BrowserState& state, const std::string& window_label) {
  WindowInfo info;
  info.platform = std::string(platform_name());
  state.window_manager.with([&](const WindowManager& wm) {
    const WindowRecord* r = wm.find(window_label);
    info.kind = std::string(window_kind_name(r ? r->kind : WindowKind::Normal));
    if (r && r->minimal) info.chrome.text = "minimal";
    info.is_private = r && wm.is_private(window_label);
  });
  return info;
}

}  // namespace parvello

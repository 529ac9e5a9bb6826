// Closing tabs and reopening the most recently closed one. One closing
// procedure serves `close_tab`, the two bulk closes and the tab menu.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/app_host.h"
#include "src/tab_model/browser_state.h"

namespace parvello {

class TabLetGo;

// Asks the tab's page whether it may close, as leaving it for another
// address asks it; none when the page keeps the user on it. A tab without
// a live page, or one no window holds any more, is let go. Asking lets
// nothing go: the page goes only when the tab closes.
runtime::Task<std::optional<TabLetGo>> ask_tab_to_close(host::AppHost app, std::shared_ptr<BrowserState> state,
                                                        std::string tab_id);

// A tab whose page let it go: only `ask_tab_to_close` makes one, so that no
// tab closes without its page having been asked.
class TabLetGo {
 public:
  const std::string& tab_id() const { return tab_id_; }

 private:
  friend runtime::Task<std::optional<TabLetGo>> ask_tab_to_close(host::AppHost, std::shared_ptr<BrowserState>,
                                                                 std::string);
  explicit TabLetGo(std::string tab_id) : tab_id_(std::move(tab_id)) {}
  std::string tab_id_;
};

// Takes the tab out of its window, keeps a recently-closed record for a
// window that keeps records, lets its page go and closes its webview, drops
// what other parts keep for it, then gives an emptied window a New Tab page
// or passes the active mark on to the last tab. Once the exit has begun it
// closes nothing: an exit keeps the tab in the session.
host::Result<> close_tab_in_window(const host::AppHost& app, BrowserState& state, const TabLetGo& tab);

// The closes the user asks for. Each asks the page of every tab it would
// close first; a tab whose page keeps the user stays as it was (neither
// closed nor recorded), which is no failure.
// One tab.
runtime::Task<host::Result<>> close_tab_asking(host::AppHost app, std::shared_ptr<BrowserState> state,
                                               std::string tab_id);
// Every other tab of the tab's window, left to right, then activates it;
// stops at the first failure.
runtime::Task<host::Result<>> close_other_tabs(host::AppHost app, std::shared_ptr<BrowserState> state,
                                               std::string tab_id);
// Every tab after this one in its strip, left to right; stops at the first
// failure.
runtime::Task<host::Result<>> close_tabs_to_right(host::AppHost app, std::shared_ptr<BrowserState> state,
                                                  std::string tab_id);
// A window the user closes (its close button, the system's close): every
// page of it is asked first, left to right, a tab whose page asks brought
// to the front with its question. No page goes before all have let go: a
// page that keeps the user keeps the window with every page as it was,
// none told it was unloaded. Then every page goes and the window closes.
runtime::Task<void> close_window_asking(host::AppHost app, std::shared_ptr<BrowserState> state,
                                        std::string window_label);
// The application's window-close handler (`AppBuilder::on_window_close`).
void on_window_close(host::AppHost& app, const std::string& window_label);

// Opens the newest recently-closed tab in the window; none when the list is
// empty (nothing is written then). When the tab cannot be opened its record
// goes back on the list and the error is answered. closed.json lets the
// record go only after the session was saved with the tab.
host::Result<std::optional<TabRecord>> reopen_closed_tab(const host::AppHost& app, BrowserState& state,
                                                         const std::string& window_label);

// The tabs a closed window took with it, kept as closed tabs in strip order
// (the tabs still staged for it after them), in one save of closed.json.
void keep_tabs_of_closed_window(const host::AppHost& app, const std::vector<TabRecord>& tabs,
                                const std::vector<SessionTab>& staged);

// A tab taken out of its window's strip: where it stood and whether it was
// the active tab. Closes start with it; a move carries one to its new strip.
struct TakenTab {
  TabRecord tab;
  std::size_t index = 0;
  bool was_active = false;
};
std::optional<TakenTab> take_tab_out_of_strip(BrowserState& state, const std::string& window_label,
                                              const std::string& tab_id);

// What the browser keeps of a tab that goes for good (closed, or with its
// window): its waiting permission prompts are denied, and its page source
// and ad-blocking record forgotten.
void let_tab_state_go(const host::AppHost& app, BrowserState& state, const TabRecord& tab);

}  // namespace parvello

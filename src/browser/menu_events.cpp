/*
 * Carries out the user's choice from a native context menu. on_menu_event takes the stored context
 * out of the browser state and matches the item id: tab items go to the tab actions, page commands
 * go to the interface as events, and the others copy text or open a tab or window. Opening runs in
 * spawned tasks that own their arguments, and a failure there ends in a log line. An id that
 * matches nothing does nothing, but its context is used up all the same.
 */
#include "src/browser/menu_events.h"

#include <string_view>

#include "src/dispatch/event_emit.h"
#include "platform/log/log.h"
#include "src/browser/navigation.h"
#include "src/store/settings.h"
#include "src/tab_model/address.h"
#include "src/tab_model/app_handles.h"
#include "src/tab_model/page_ports.h"

namespace parvello {

namespace {

using host::AppHost;

constexpr std::string_view kTabMenuPrefix = "ctx-tab-";

// The page menu's page commands, sent to the interface as the intents a
// page shortcut sends.
std::optional<std::string_view> shortcut_intent(std::string_view id) {
  if (id == "ctx-back") return "back";
  if (id == "ctx-forward") return "forward";
  if (id == "ctx-reload") return "reload";
  if (id == "ctx-print") return "print";
  if (id == "ctx-devtools") return "devtools";
  if (id == "ctx-save-page") return "save-page";
  if (id == "ctx-view-source") return "view-source";
  return std::nullopt;
}

// Without a settings store the search engine falls back to Google, so a search can still be built.
SearchEngine search_engine_of(const AppHost& app) {
  auto store = managed_store_of(app);
  return store ? read_setting(*store, &SettingsFile::search_engine) : SearchEngine::Google;
}

}  // namespace

// With no text the clipboard keeps what it had; it is not cleared.
void write_clipboard_text(const AppHost& app, const std::optional<std::string>& text) {
  if (!text) return;
  if (auto written = app.write_clipboard_text(*text); !written) {
    log::log_line("parvello: could not write to the clipboard: " + written.error());
  }
}

std::optional<std::string> tab_page_url(BrowserState& state, const std::string& window_label,
                                        const std::string& tab_id) {
  // The address is copied out inside the callback because the tab pointer refers into the strips
  // and must not be used after `with` returns.
  return state.strips.with([&](std::vector<WindowTabs>& strips) -> std::optional<std::string> {
    const TabRecord* tab = find_tab(strip_for_window(strips, window_label), tab_id);
    return tab ? std::optional(tab->url) : std::nullopt;
  });
}

// The tab id is left unnamed because the request is made from the window alone.
std::expected<WindowRequest, WindowManagerError> link_window_request(BrowserState& state,
                                                                     const std::string& window_label,
                                                                     const std::string&) {
  return window_request_like(state, window_label);
}

std::optional<url::Url> web_target_url(const std::optional<TabTarget>& target) {
  if (!target || target->kind != TabTarget::Kind::Web) return std::nullopt;
  auto parsed = url::parse(target->text);
  if (!parsed) return std::nullopt;
  return *parsed;
}

// The arguments are taken by value because the handler that spawns this task returns at once, and
// references to its locals would dangle. The state is looked up again here for the same reason,
// and may be gone by then.
runtime::Task<void> open_link_tab_task(AppHost app, std::string window_label, url::Url address,
                                       AddressSource source) {
  auto state = app.try_state<BrowserState>();
  if (!state) {
    log::log_line("parvello: could not open a tab: window unavailable");
    co_return;
  }
  if (auto tab = tab_actions_of(app).open_tab(app, *state, window_label, TabTarget::web(address.href()), false, source, {});
      !tab) {
    log::log_line("parvello: could not open a tab: " + tab.error());
  }
}

runtime::Task<void> open_link_window_task(AppHost app, WindowRequest request, std::vector<SessionTab> tabs) {
  if (auto label = tab_actions_of(app).create_browser_window(app, request, std::move(tabs)); !label) {
    log::log_line("parvello: could not open a window for a link: " + label.error());
  }
  // Nothing here awaits, so this co_return is what makes the function a coroutine.
  co_return;
}

void on_menu_event(AppHost& app, const std::string& item_id) {
  auto state = app.try_state<BrowserState>();
  if (!state) return;
  // Each context serves one choice at most.
  std::optional<MenuContext> context =
      state->menu_context.with([](std::optional<MenuContext>& slot) { return std::exchange(slot, std::nullopt); });
  // The exchange above left the slot empty, so a second event from the same menu stops here and
  // cannot repeat the action.
  if (!context) return;

  if (std::string_view(item_id).starts_with(kTabMenuPrefix)) {
    tab_actions_of(app).tab_menu_action(app, item_id, context->tab);
    return;
  }
  if (auto intent = shortcut_intent(item_id)) {
    send_event_to<"shortcut">(app, context->window_label, std::string(*intent));
    return;
  }
  if (item_id == "ctx-copy") return write_clipboard_text(app, context->selected_text);
  if (item_id == "ctx-copy-link") return write_clipboard_text(app, context->link_url);
  if (item_id == "ctx-copy-page-url") {
    // The address is read from the strips now, not from the menu context, so it is the one the tab
    // has at the time of the choice. If the tab is no longer found, nothing is copied.
    return write_clipboard_text(app, tab_page_url(*state, context->window_label, context->tab));
  }
  if (item_id == "ctx-search") {
    if (!context->selected_text) return;
    app.spawn_task(open_link_tab_task(app, context->window_label,
                                      search_url(*context->selected_text, search_engine_of(app)),
                                      AddressSource::Browser));
    return;
  }
  if (item_id == "ctx-open-selection") {
    if (!context->selected_text) return;
    // The user chose to open the selection as an address, as if typed.
    const auto target = resolve_typed_text(TypedText::chosen_selection(*context->selected_text), search_engine_of(app));
    // Only a web target that parses opens a tab; a selection resolved to any other kind of target
    // is dropped without a log line.
    if (auto address = web_target_url(target)) {
      app.spawn_task(open_link_tab_task(app, context->window_label, std::move(*address), AddressSource::Browser));
    }
    return;
  }
  // The link is the page's: it opens only as a web address, never read as
  // typed text (a data: or javascript: link would become a search of it).
  if (item_id == "ctx-open-link-tab") {
    if (!context->link_url) return;
    // Parsing alone is not enough: a mailto: link parses but is not a web address, so it opens
    // nothing. The source is Page because the page supplied the address.
    if (auto address = url::parse(*context->link_url); address && is_web_address(*address)) {
      app.spawn_task(open_link_tab_task(app, context->window_label, std::move(*address), AddressSource::Page));
    }
    return;
  }
  if (item_id == "ctx-open-link-window") {
    if (!context->link_url) return;
    auto address = page_web_address(*context->link_url);
    if (!address) return;
    // The request is worked out before the task is spawned, so it reflects the opener's window at
    // the time of the choice. On an error no task starts.
    auto request = link_window_request(*state, context->window_label, context->tab);
    if (!request) {
      log::log_line("parvello: could not place a window for a link: " + request.error().debug());
      return;
    }
    // The new window gets this single tab, marked active.
    SessionTab tab;
    tab.url = StoredAddress::kept(std::move(*address));
    tab.active = true;
    tab.source = AddressSource::Page;
    app.spawn_task(open_link_window_task(app, *request, {std::move(tab)}));
  }
}

}  // namespace parvello

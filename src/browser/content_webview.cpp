#include "src/browser/content_webview.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "src/dispatch/event_emit.h"
#include "platform/crypto/encoding.h"
#include "platform/log/log.h"
#include "platform/text/text.h"
#include "src/browser/cosmetic_page_load.h"
#include "src/browser/find_in_page.h"
#include "src/browser/forced_dark.h"
#include "src/browser/page_context_menu.h"
#include "src/browser/page_reports.h"
#include "src/browser/page_scripts.h"
#include "src/browser/page_tokens.h"
#include "src/permission_engine/permission_hook.h"
#include "src/permissions/site_switches.h"
#include "src/store/download_tracking.h"
#include "src/store/history.h"
#include "src/store/settings.h"
#include "src/tab_model/address.h"
#include "src/tab_model/app_handles.h"
#include "src/velmoray/activity.h"
#include "src/velmoray/request_filter.h"

namespace parvello {

namespace {

using host::AppHost;

// Work that follows a hook's answer runs detached on the async runtime.
void detach(const AppHost& app, std::function<void()> job) {
  app.spawn_task([](std::function<void()> work) -> runtime::Task<void> {
    work();
    co_return;
  }(std::move(job)));
}

std::shared_ptr<BrowserState> state_of(const AppHost& app) { return app.try_state<BrowserState>(); }

// One load of a webview, from its start to its finish: the address it
// loads, the address of the document it replaces, and the title the loading
// document reported. A page's <title> usually arrives before the load
// finishes, when its visit is not recorded yet; the visit takes it from here.
struct LoadingDocument {
  std::string address;
  std::string replaced;
  std::string title;
};

struct LoadingTitles {
  LoadingTitles() = default;
  // Moved once into the managed state, before anyone can hold its lock.
  LoadingTitles(LoadingTitles&&) noexcept {}
  std::mutex mutex;
  std::map<std::string, LoadingDocument, std::less<>> loads;
};

std::shared_ptr<LoadingTitles> loading_titles(const AppHost& app) {
  if (auto titles = app.try_state<LoadingTitles>()) return titles;
  app.manage(LoadingTitles{});
  return app.try_state<LoadingTitles>();
}

// `replaced` is the tab's address before this start. A start while a load is
// under way (a redirect, or another navigation before the first finished)
// still replaces the document that was there when loading began.
void begin_loading_title(const AppHost& app, const std::string& label, const std::string& address,
                         std::string replaced) {
  auto titles = loading_titles(app);
  std::lock_guard lock(titles->mutex);
  auto [it, fresh] = titles->loads.try_emplace(label);
  it->second.address = address;
  if (fresh) it->second.replaced = std::move(replaced);
  it->second.title.clear();
}

std::string without_fragment(std::string_view address) { return std::string(address.substr(0, address.find('#'))); }

std::string origin_or_address(std::string_view address) {
  auto parsed = url::parse(address);
  if (!parsed) return without_fragment(address);
  std::string origin = parsed->origin();
  return origin != "null" ? origin : without_fragment(parsed->href());
}

// Whether a title reported by the document at `document_url` is the loading
// document's own: of the origin being loaded, and not the document being
// replaced (whose address the tab held when loading began). The engine gives
// no address when it cannot tell, and then the title is not the loading one.
bool is_loading_document(const LoadingDocument& load, std::string_view document_url) {
  if (document_url.empty()) return false;
  if (origin_or_address(document_url) != origin_or_address(load.address)) return false;
  return load.replaced.empty() || without_fragment(document_url) != without_fragment(load.replaced) ||
         without_fragment(load.address) == without_fragment(load.replaced);
}

enum class LoadingTitle { NoLoad, Kept, NotTheLoadingDocument };

// Keeps the loading document's title for its visit.
LoadingTitle note_loading_title(const AppHost& app, const std::string& label, const std::string& title,
                                std::string_view document_url) {
  auto titles = loading_titles(app);
  std::lock_guard lock(titles->mutex);
  auto it = titles->loads.find(label);
  if (it == titles->loads.end()) return LoadingTitle::NoLoad;
  if (!is_loading_document(it->second, document_url)) return LoadingTitle::NotTheLoadingDocument;
  it->second.title = title;
  return LoadingTitle::Kept;
}

// The title the finished document reported (empty when none); its load is over.
std::string end_loading_title(const AppHost& app, const std::string& label) {
  auto titles = loading_titles(app);
  std::lock_guard lock(titles->mutex);
  auto node = titles->loads.extract(label);
  return node.empty() ? std::string() : std::move(node.mapped().title);
}

// What windows and tabs do for page content. The application always puts
// it in place before a content webview exists; without it nothing happens.
TabActions actions_of(const AppHost& app) {
  auto actions = tab_actions_of(app);
  return actions ? *actions : TabActions{};
}

void emit_tabs_changed_for_tab(const AppHost& app, BrowserState& state, std::string_view label) {
  if (auto act = actions_of(app).emit_tabs_changed_for_tab) act(app, state, label);
}

void save_session(const AppHost& app) {
  if (auto act = actions_of(app).save_session) act(app);
}

void set_tab_loading(const AppHost& app, BrowserState& state, std::string_view label, bool loading) {
  if (auto act = actions_of(app).set_tab_loading) act(app, state, label, loading);
}

host::Result<> navigate_tab_to(const AppHost& app, BrowserState& state, const std::string& tab_id,
                               const TabTarget& target, bool record) {
  auto act = actions_of(app).navigate_tab_to;
  if (!act) return std::unexpected(std::string("no tabs in this application"));
  return act(app, state, tab_id, target, record);
}

// Runs f(TabRecord&) on the first tab with this webview label in any
// window, under the strips lock; none when no window holds it.
template <class F>
auto with_tab_by_label(BrowserState& state, std::string_view label, F&& f)
    -> std::optional<decltype(f(std::declval<TabRecord&>()))> {
  return state.strips.with([&](std::vector<WindowTabs>& strips) -> std::optional<decltype(f(std::declval<TabRecord&>()))> {
    for (WindowTabs& strip : strips) {
      for (TabRecord& tab : strip.tabs) {
        if (tab.label == label) return f(tab);
      }
    }
    return std::nullopt;
  });
}

void open_external_url(const AppHost& app, const std::string& url) {
  if (auto opened = app.open_url(url); !opened) {
    log::log_line("parvello: could not open `" + url + "`: " + opened.error());
  }
}

void carry_out(const AppHost& app, const std::string& window_label, NavigationAction action) {
  std::visit(
      [&](auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, nav_action::SignIn>) {
          detach(app, [app, url = a.callback.href()] { handle_sign_in_callback_url(app, url); });
        } else if constexpr (std::is_same_v<A, nav_action::Shortcut>) {
          detach(app, [app, window_label, intent = std::move(a.intent)] {
            send_event_to<"shortcut">(app, window_label, intent);
          });
        } else if constexpr (std::is_same_v<A, nav_action::Context>) {
          detach(app, [app, request = std::move(a.request)] { show_page_context_menu(app, request); });
        } else if constexpr (std::is_same_v<A, nav_action::External>) {
          detach(app, [app, url = std::move(a.url)] { open_external_url(app, url); });
        }
      },
      action);
}

void emit_popup_requested(const AppHost& app, const std::string& window_label, const std::string& url,
                          const std::string& opener_tab_id) {
  std::optional<std::uint64_t> predecessor;
  if (auto store = managed_store_of(app)) predecessor = latest_tab_visit_id(*store, opener_tab_id);
  send_event_to<"popup-requested">(app, window_label, popup_request_payload(url, predecessor));
}

void open_popup_window(const AppHost& app, const std::string& opener_window, const std::string& url,
                       PopupSize size) {
  auto state = state_of(app);
  const auto fail = [&](const std::string& error) {
    log::log_line("parvello: could not open a popup for `" + url + "`: " + error);
  };
  if (!state) return fail("the window manager has no profile yet");
  auto request = state->window_manager.with([&](const WindowManager& wm) -> std::optional<WindowRequest> {
    const WindowRecord* record = wm.find(opener_window);
    if (!record) return std::nullopt;
    return WindowRequest{record->profile, record->session, true, WindowKind::Popup};
  });
  if (!request) return fail(WindowManagerError{}.message());
  SessionTab tab;
  tab.url = url;
  tab.active = true;
  auto create = actions_of(app).create_browser_window;
  if (!create) return fail("no windows in this application");
  auto label = create(app, *request, {std::move(tab)});
  if (!label) return fail(label.error());
  if (auto window = app.find_window(*label)) {
    app.post_to_main_thread([window = *window, size] { (void)window.set_size({size.width, size.height}); });
  }
}

void carry_out(const AppHost& app, const std::string& window_label, const std::string& tab_id,
               NewWindowAction action) {
  std::visit(
      [&](auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, window_action::OpenLink>) {
          detach(app, [app, window_label, tab_id, url = a.target.href()] {
            emit_popup_requested(app, window_label, url, tab_id);
          });
        } else if constexpr (std::is_same_v<A, window_action::SignIn>) {
          detach(app, [app, url = a.callback.href()] { handle_sign_in_callback_url(app, url); });
        } else if (a.kind == PopupKind::Tab) {
          detach(app, [app, window_label, tab_id, url = std::move(a.url)] {
            emit_popup_requested(app, window_label, url, tab_id);
          });
        } else {
          detach(app, [app, window_label, url = std::move(a.url), size = a.size] {
            open_popup_window(app, window_label, url, size);
          });
        }
      },
      action);
}

void clear_tab_page_facts(const AppHost& app, BrowserState& state, const std::string& label) {
  const bool had_favicon = with_tab_by_label(state, label, [](TabRecord& tab) {
                             const bool had = tab.favicon.has_value();
                             tab.favicon.reset();
                             return had;
                           }).value_or(false);
  if (had_favicon) emit_tabs_changed_for_tab(app, state, label);
  const bool had_fields = with_tab_by_label(state, label, [](TabRecord& tab) {
                            const bool had = !tab.autofill.empty();
                            tab.autofill.clear();
                            return had;
                          }).value_or(false);
  if (had_fields) emit_tabs_changed_for_tab(app, state, label);
}

void record_visit(const AppHost& app, BrowserState& state, const std::string& window_label,
                  const std::string& label, const std::string& address, std::string title) {
  auto store = managed_store_of(app);
  if (!store) return;
  const std::optional<std::uint64_t> predecessor = state.strips.with([&](std::vector<WindowTabs>& strips) {
    const TabRecord* tab = find_tab(strip_for_window(strips, window_label), label);
    return tab ? tab->predecessor_visit_id : std::nullopt;
  });
  // The Store's writer keeps history writes in order: no older copy
  // replaces a newer file. The sign-in's authorize page is kept without the
  // state its query carries.
  const auto rules = navigation_rules(app);
  (void)record_page_visit(*store, PageVisit{address_to_keep(address, rules), window_label, label, predecessor},
                          address_to_keep(title, rules));
}

}  // namespace

NavigationRules navigation_rules(const AppHost& app) {
  NavigationRules rules;
  rules.shortcut_token = shortcut_token();
  if (auto origin = url::parse(app.app_origin())) {
    rules.app_scheme = std::string(origin->scheme());
    rules.app_host = std::string(origin->host());
  }
  if (auto sign_in = app.try_state<SignInCallbackHandler>()) {
    if (auto identity = url::parse(sign_in->identity_origin); identity && identity->has_host()) {
      rules.identity_scheme = std::string(identity->scheme());
      rules.identity_host = std::string(identity->host());
      rules.identity_port = identity->port();
    }
  }
  return rules;
}

host::ContentHooks content_hooks(const AppHost& app, const std::string& window_label, const std::string& tab_id) {
  // The framework keeps the hooks inside the webview: they must not keep the
  // application alive themselves.
  const WeakApp weak(app);
  host::ContentHooks hooks;
  hooks.navigation = [weak, window_label, tab_id](const host::HostWebview&, const std::string& text) {
    auto app = weak.lock();
    if (!app) return host::NavigationDecision::Cancel;
    const NavigationRules rules = navigation_rules(*app);
    auto parsed = url::parse(text);
    if (!parsed) {
      log::log_line("[NAV] refuse " + address_for_log(text, rules));
      return host::NavigationDecision::Cancel;
    }
    NavigationDecision decision = decide_navigation(*parsed, rules, window_label, tab_id);
    if (decision.log) log::log_line(*decision.log);
    if (!decision.allow && decision.log) {
      detach(*app, [app = *app, window_label, tab_id, refused = parsed->href()] {
        if (auto state = state_of(app)) show_refusal(app, *state, window_label, tab_id, refused);
      });
    }
    carry_out(*app, window_label, std::move(decision.action));
    return decision.allow ? host::NavigationDecision::Proceed : host::NavigationDecision::Cancel;
  };
  hooks.new_window = [weak, window_label, tab_id](const host::HostWebview&, const std::string& text,
                                                   std::optional<host::LogicalSize> size) {
    auto app = weak.lock();
    if (!app) return host::NewWindowDecision::Deny;
    auto parsed = url::parse(text);
    if (!parsed) return host::NewWindowDecision::Deny;
    std::optional<PopupSize> requested;
    if (size) requested = PopupSize{size->width, size->height};
    NewWindowDecision decision = decide_new_window(*parsed, requested, navigation_rules(*app));
    if (decision.log) log::log_line(*decision.log);
    carry_out(*app, window_label, tab_id, std::move(decision.action));
    return host::NewWindowDecision::Deny;
  };
  hooks.page_load = [weak, window_label](const host::HostWebview& webview, host::PageLoadPhase phase,
                                         const std::string& address) {
    if (auto app = weak.lock()) on_content_page_load(*app, window_label, webview.label(), phase, address);
  };
  hooks.title_changed = [weak](const host::HostWebview& webview, const std::string& title,
                                const std::string& document_url) {
    if (auto app = weak.lock()) on_document_title_changed(*app, webview.label(), title, document_url);
  };
  hooks.download = download_hook(app, window_label);
  return hooks;
}

void on_content_page_load(const AppHost& app, const std::string& window_label, const std::string& label,
                          host::PageLoadPhase phase, const std::string& address) {
  if (phase == host::PageLoadPhase::Started) velmoray::clear_velmoray_activity(label);
  if (phase == host::PageLoadPhase::Finished) {
    if (auto webview = app.find_webview(label)) app.spawn_task(probe_after_page_load(app, *webview));
  }
  auto state = state_of(app);
  if (phase == host::PageLoadPhase::Started) {
    log::log_line("[LOAD] " + address_for_log(address, navigation_rules(app)));
    std::string replaced;
    if (state) replaced = with_tab_by_label(*state, label, [](TabRecord& tab) { return tab.url; }).value_or("");
    begin_loading_title(app, label, address, std::move(replaced));
    if (!state) return;
    set_tab_loading(app, *state, label, true);
    record_tab_url(app, *state, label, address);
    clear_tab_page_facts(app, *state, label);
    drop_tab_permission_prompts(app, label);
    if (is_private_window(*state, window_label)) start_forced_dark_task(app, label);
    apply_site_switches(app, window_label, label, address);
    return;
  }
  std::string title = end_loading_title(app, label);
  if (auto parsed = url::parse(address)) {
    if (auto callback = sign_in_callback_from_redirect_page(*parsed, navigation_rules(app))) {
      handle_sign_in_callback_url(app, callback->href());
      return;
    }
  }
  if (!state) return;
  set_tab_loading(app, *state, label, false);
  record_tab_url(app, *state, label, address);
  if (window_keeps_records(*state, window_label)) {
    record_visit(app, *state, window_label, label, address, std::move(title));
  }
  repeat_find_after_load(app, window_label);
}

void on_document_title_changed(const AppHost& app, const std::string& label, const std::string& title,
                               const std::string& document_url) {
  auto state = state_of(app);
  if (!state) return;
  if (text::trim(title).empty()) return;
  // While the document loads its visit is not recorded yet: the title goes
  // with the visit when the load finishes. The document it replaces may still
  // report a title meanwhile; that one is neither the tab's nor the visit's.
  const LoadingTitle noted = note_loading_title(app, label, title, document_url);
  if (noted == LoadingTitle::NotTheLoadingDocument) return;
  const bool loading = noted == LoadingTitle::Kept;
  const bool changed = with_tab_by_label(*state, label, [&](TabRecord& tab) {
                         if (tab.title == title) return false;
                         tab.title = title;
                         return true;
                       }).value_or(false);
  // Once loaded, the title reaches the document's visit even when the tab
  // already showed the same text (a page before it had that title).
  if (!changed && loading) return;
  const std::optional<std::string> window_label = state->strips.with([&](std::vector<WindowTabs>& strips) {
    for (const WindowTabs& strip : strips) {
      for (const TabRecord& tab : strip.tabs) {
        if (tab.label == label) return std::optional(strip.label);
      }
    }
    return std::optional<std::string>();
  });
  if (window_label) {
    const std::optional<std::string> address = state->strips.with([&](std::vector<WindowTabs>& strips) {
      const TabRecord* tab = find_tab(strip_for_window(strips, *window_label), label);
      return tab ? std::optional(tab->url) : std::nullopt;
    });
    // A private window's titles stay out of the history on disk.
    if (!loading && address && !is_private_window(*state, *window_label)) {
      if (auto store = managed_store_of(app)) {
        // The engine's stand-in title is the address itself: kept the same way.
        const auto rules = navigation_rules(app);
        (void)record_page_title(*store, label, address_to_keep(*address, rules), address_to_keep(title, rules));
      }
    }
  }
  if (!changed) return;
  emit_tabs_changed_for_tab(app, *state, label);
  save_session(app);
}

void record_tab_url(const AppHost& app, BrowserState& state, std::string_view label, std::string_view address) {
  const std::string_view trimmed = text::trim(address);
  if (trimmed.empty() || text::equals_ignore_ascii_case(trimmed, "about:blank")) return;
  const bool changed = with_tab_by_label(state, label, [&](TabRecord& tab) {
                         if (tab.target.kind != TabTarget::Kind::Web || tab.url == address) return false;
                         tab.url = std::string(address);
                         tab.target.text = std::string(address);
                         return true;
                       }).value_or(false);
  if (!changed) return;
  emit_tabs_changed_for_tab(app, state, label);
  save_session(app);
}

void record_reported_tab_url(const AppHost& app, BrowserState& state, std::string_view label,
                             std::string_view reported, std::string_view sender_url) {
  if (reported.empty() || reported != sender_url) return;
  record_tab_url(app, state, label, reported);
}

namespace {

std::optional<std::string> window_of_tab_label(BrowserState& state, std::string_view label) {
  return state.strips.with([&](std::vector<WindowTabs>& strips) {
    for (const WindowTabs& strip : strips) {
      for (const TabRecord& tab : strip.tabs) {
        if (tab.label == label) return std::optional(strip.label);
      }
    }
    return std::optional<std::string>();
  });
}

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";

// The icon bytes the page loaded, as a data: address; none unless they are
// base64 of a PNG. Re-encoded, so only the decoded bytes reach the chrome.
std::optional<std::string> png_data_address(const std::optional<std::string>& png_base64) {
  if (!png_base64) return std::nullopt;
  auto bytes = crypto::base64_decode(text::trim(*png_base64));
  if (!bytes || bytes->size() <= kPngSignature.size() ||
      !std::equal(kPngSignature.begin(), kPngSignature.end(), bytes->begin(),
                  [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; })) {
    return std::nullopt;
  }
  return "data:image/png;base64," + crypto::base64_encode(*bytes);
}

// An icon is an image the chrome loads: an address of the web or a data:
// image. Anything else (a javascript: address among them) is never stored.
bool is_icon_address(std::string_view address) {
  auto parsed = url::parse(text::trim(address));
  if (!parsed) return false;
  const std::string_view scheme = parsed->scheme();
  return scheme == "http" || scheme == "https" || scheme == "data";
}

}  // namespace

void set_tab_favicon(const AppHost& app, BrowserState& state, std::string_view label, const host::FaviconChange& change) {
  const std::optional<std::string> window = window_of_tab_label(state, label);
  if (!window) return;
  // A private page's icon address would be fetched again by the chrome,
  // outside the private session: such a tab shows only the icon its page
  // loaded, or none.
  std::optional<std::string> favicon;
  if (is_private_window(state, *window)) {
    favicon = png_data_address(change.png_base64);
  } else {
    if (text::trim(change.url).empty() || !is_icon_address(change.url)) return;
    favicon = change.url;
  }
  const bool changed = with_tab_by_label(state, label, [&](TabRecord& tab) {
                         if (tab.favicon == favicon) return false;
                         tab.favicon = favicon;
                         return true;
                       }).value_or(false);
  if (changed) emit_tabs_changed_for_tab(app, state, label);
}

void mark_tab_load_failed(const AppHost& app, BrowserState& state, const std::string& window_label,
                          const std::string& tab_id, LoadFailure kind) {
  const std::optional<std::string> id = state.strips.with([&](std::vector<WindowTabs>& strips) {
    for (const TabRecord& tab : strip_for_window(strips, window_label).tabs) {
      if (tab.label == tab_id) return std::optional(tab.id);
    }
    return std::optional<std::string>();
  });
  if (!id) return;  // closed meanwhile
  const std::string address = state.strips.with([&](std::vector<WindowTabs>& strips) {
    const TabRecord* tab = find_tab(strip_for_window(strips, window_label), *id);
    return tab ? tab->url : std::string();
  });
  (void)navigate_tab_to(app, state, *id, TabTarget::failed(address, kind), false);
}

void show_refusal(const AppHost& app, BrowserState& state, const std::string& window_label,
                  const std::string& tab_id, const std::string& refused) {
  const bool asked = with_tab_by_label(state, tab_id, [&](TabRecord& tab) {
                       if (tab.target.kind != TabTarget::Kind::Web) return false;
                       auto wanted = url::parse(tab.url);
                       return wanted && wanted->href() == refused;
                     }).value_or(false);
  if (asked) mark_tab_load_failed(app, state, window_label, tab_id, LoadFailure::Refused);
}

void wire_navigation_completed(const AppHost& app, const std::string& tab_id, const std::string& window_label) {
  const WeakApp weak(app);
  (void)app.with_native_webview(tab_id, [weak, tab_id, window_label](host::EngineWebview& engine) {
    engine.on_navigation_completed([weak, tab_id, window_label](const host::NavigationCompleted& event) {
      auto outcome = classify_navigation_completed(event.success, event.web_error_status);
      if (!outcome) return;
      if (auto* line = std::get_if<load_status::Unclassified>(&*outcome)) return log::log_line(line->log);
      auto* kind = std::get_if<LoadFailure>(&*outcome);
      auto app = weak.lock();
      if (!kind || !app) return;
      detach(*app, [app = *app, window_label, tab_id, kind = *kind] {
        if (auto state = state_of(app)) mark_tab_load_failed(app, *state, window_label, tab_id, kind);
      });
    });
  });
}

void wire_favicon_changed(const AppHost& app, const std::string& tab_id) {
  const WeakApp weak(app);
  (void)app.with_native_webview(tab_id, [weak, tab_id](host::EngineWebview& engine) {
    engine.on_favicon_changed([weak, tab_id](const host::FaviconChange& change) {
      auto app = weak.lock();
      if (!app) return;
      if (auto state = state_of(*app)) set_tab_favicon(*app, *state, tab_id, change);
    });
  });
}

void wire_context_menu_requested(const AppHost& app, const std::string& tab_id, const std::string& window_label) {
  const WeakApp weak(app);
  (void)app.with_native_webview(tab_id, [weak, tab_id, window_label](host::EngineWebview& engine) {
    // A right-click the page script did not take gets the browser's menu too.
    engine.on_context_menu_requested([weak, tab_id, window_label](host::ContextMenuRequest& request) {
      auto app = weak.lock();
      if (!app) return;
      request.handled = true;
      detach(*app, [app = *app, menu = context_request_from_engine(window_label, tab_id, request)] {
        show_page_context_menu(app, menu);
      });
    });
  });
}

host::Result<BuiltContentWebview> build_content_webview(const AppHost& app, BrowserState& state,
                                                        const host::HostWindow& window,
                                                        const std::string& window_label, const std::string& tab_id,
                                                        const url::Url& address) {
  // Only a content webview is the tab's; any other webview with the label
  // makes the framework refuse the build below.
  if (auto existing = app.find_webview(tab_id); existing && existing->kind() == host::WebviewKind::Content) {
    return BuiltContentWebview{*existing, false};
  }

  const TabActions actions = actions_of(app);
  const ContentPlacement placement =
      actions.content_placement ? actions.content_placement(window, state, window_label) : ContentPlacement{};
  const WindowStorage storage = window_storage(state, window_label);
  const std::shared_ptr<Store> store = managed_store_of(app);
  const bool autofill = store ? store_autofill(*store) : true;

  host::ContentWebviewConfig config;
  config.label = tab_id;
  config.url = address.href();
  config.user_agent = content_user_agent(app.engine_version().value_or(""));
  config.data_directory = storage.is_private ? std::nullopt : storage.directory;
  config.incognito = storage.is_private;
  config.init_scripts = {content_script(shortcut_token(), autofill), find_engine_script(),
                         storage.is_private ? std::string(dark_scheme_shim()) : std::string()};
  config.bounds = placement.bounds;
  config.hooks = content_hooks(app, window_label, tab_id);

  auto built = app.create_content_webview(window_label, std::move(config));
  if (!built) return std::unexpected(built.error());
  if (actions.place_content_webview) actions.place_content_webview(*built, placement);

  const double window_zoom =
      state.strips.with([&](std::vector<WindowTabs>& strips) { return strip_for_window(strips, window_label).zoom; });
  if (window_zoom != 1.0) {
    (void)built->set_zoom(window_zoom);
  } else if (store) {
    if (const double zoom = store_default_zoom(*store); zoom != 1.0) (void)built->set_zoom(zoom);
  }

  // Engine handlers in their fixed order: the request filter, the page
  // reports, then the rest; the permission hook stays last.
  wire_navigation_completed(app, tab_id, window_label);
  wire_favicon_changed(app, tab_id);
  attach_download_starting_handler(app, *built, window_label);
  if (actions.watch_tab_audio) actions.watch_tab_audio(app, tab_id);
  velmoray::install_request_filter(app, tab_id);
  install_page_report_handler(app, tab_id, window_label);
  wire_context_menu_requested(app, tab_id, window_label);
  if (storage.is_private) start_forced_dark_task(app, tab_id);
  apply_site_switches(app, window_label, tab_id, address.href());
  install_permission_handler(app, tab_id);
  return BuiltContentWebview{*built, true};
}

host::Result<> navigate_tab_to_input(const AppHost& app, BrowserState& state, const std::string& tab_id,
                                     std::string_view input) {
  const ClassifiedAddress address = classify_address(input);
  const std::shared_ptr<Store> store = managed_store_of(app);
  const SearchEngine engine = store ? store_search_engine(*store) : SearchEngine::Google;
  auto target = resolve_address_target(address, engine);
  if (!target) return std::unexpected(std::string("empty address"));
  return navigate_tab_to(app, state, tab_id, *target, true);
}

ContentWebviews browser_content_webviews() {
  ContentWebviews content;
  content.build = [](const AppHost& app, BrowserState& state, const host::HostWindow& window,
                     const std::string& window_label, const std::string& webview_label,
                     const std::string& url) -> host::Result<ContentWebview> {
    auto address = url::parse(url);
    if (!address) return std::unexpected("invalid url `" + url + "`: " + std::string(url::error_text(address.error())));
    auto built = build_content_webview(app, state, window, window_label, webview_label, *address);
    if (!built) return std::unexpected(built.error());
    return ContentWebview{built->webview, built->created};
  };
  return content;
}

runtime::Task<host::CommandResult> navigate_tab_command(AppHost app, const host::Invocation& inv, std::string tab_id,
                                                        std::string url) {
  auto state = app.state<BrowserState>("state", inv.command);
  if (!state) co_return std::unexpected(state.error());
  auto done = navigate_tab_to_input(app, **state, tab_id, url);
  if (!done) co_return std::unexpected(done.error());
  co_return json::Value();
}

runtime::Task<host::CommandResult> go_home_command(AppHost app, const host::Invocation& inv, std::string tab_id) {
  auto state = app.state<BrowserState>("state", inv.command);
  if (!state) co_return std::unexpected(state.error());
  std::optional<std::string> home;
  if (auto store = managed_store_of(app)) home = store_homepage(*store);
  auto done = navigate_tab_to_input(app, **state, tab_id, home.value_or("parvello//newtab"));
  if (!done) co_return std::unexpected(done.error());
  co_return json::Value();
}

}  // namespace parvello

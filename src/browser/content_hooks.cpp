#include "src/browser/content_hooks.h"

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

#include "src/dispatch/event_emit.h"
#include "platform/log/log.h"
#include "src/browser/content_tab.h"
#include "src/browser/page_context_menu.h"
#include "src/browser/page_tokens.h"
#include "src/browser/tab_failure_page.h"
#include "src/store/download_tracking.h"
#include "src/store/history.h"
#include "src/tab_model/app_handles.h"

namespace parvello {

namespace {

using host::AppHost;
using content_tab::detach;
using content_tab::browser_state_or_null;

void open_external_url(const AppHost& app, const url::Url& url) {
  if (auto opened = app.open_url(url.href()); !opened) {
    log::log_line(external_open_failure_line(url, opened.error()));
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
                          const std::string& opener_tab_id, host::NewPagePlacement placement) {
  std::optional<std::uint64_t> predecessor;
  if (auto store = managed_store_of(app)) predecessor = latest_tab_visit_id(*store, opener_tab_id);
  send_event_to<"popup-requested">(app, window_label, popup_request_payload(url, predecessor, placement));
}

void open_popup_window(const AppHost& app, const std::string& opener_window, const std::string& url,
                       PopupSize size, PagePrivacy privacy) {
  auto state = browser_state_or_null(app);
  const auto fail = [&](const std::string& error) {
    log::log_line(popup_failure_line(url, error, navigation_rules(app), privacy));
  };
  if (!state) return fail("the window manager has no profile yet");
  auto request = state->window_manager.with([&](const WindowManager& wm) -> std::optional<WindowRequest> {
    const WindowRecord* record = wm.find(opener_window);
    if (!record) return std::nullopt;
    return WindowRequest{record->profile, record->session, true, WindowKind::Popup, wm.private_session_of(opener_window)};
  });
  if (!request) return fail(WindowManagerError{}.message());
  SessionTab tab;
  tab.url = StoredAddress::kept(url);
  tab.active = true;
  tab.source = AddressSource::Page;
  auto label = tab_actions_of(app).create_browser_window(app, *request, {std::move(tab)});
  if (!label) return fail(label.error());
  if (auto window = app.find_window(*label)) {
    app.post_to_main_thread([window = *window, size] { (void)window.set_size({size.width, size.height}); });
  }
}

void carry_out(const AppHost& app, const std::string& window_label, const std::string& tab_id,
               NewWindowAction action, PagePrivacy privacy) {
  std::visit(
      [&](auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, window_action::OpenLink>) {
          detach(app, [app, window_label, tab_id, url = a.target.href()] {
            emit_popup_requested(app, window_label, url, tab_id, host::NewPagePlacement::Front);
          });
        } else if constexpr (std::is_same_v<A, window_action::SignIn>) {
          detach(app, [app, url = a.callback.href()] { handle_sign_in_callback_url(app, url); });
        } else if constexpr (std::is_same_v<A, window_action::NotOpened>) {
          // Nothing opens, and nothing of the address goes anywhere.
        } else if (a.kind == PopupKind::Tab) {
          detach(app, [app, window_label, tab_id, url = std::move(a.url), placement = a.placement] {
            emit_popup_requested(app, window_label, url, tab_id, placement);
          });
        } else {
          detach(app, [app, window_label, url = std::move(a.url), size = a.size, privacy] {
            open_popup_window(app, window_label, url, size, privacy);
          });
        }
      },
      action);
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

host::ContentHooks content_hooks(const AppHost& app, const std::string& built_in, const std::string& tab_id,
                                 PagePrivacy privacy) {
  // The framework keeps the hooks inside the webview: they must not keep the
  // application alive themselves. Each finds the page's window as it is
  // called: a tab moved to another window takes its page along.
  const WeakApp weak(app);
  host::ContentHooks hooks;
  hooks.navigation = [weak, built_in, tab_id, privacy](const host::HostWebview&, const std::string& text,
                                                        host::UserGesture gesture) {
    auto app = weak.lock();
    if (!app) return host::NavigationDecision::Cancel;
    const std::string window_label = content_tab::window_of_page(*app, tab_id, built_in);
    const NavigationRules rules = navigation_rules(*app);
    auto parsed = url::parse(text);
    if (!parsed) {
      log::log_line("[NAV] refuse " + address_for_log(text, rules, privacy));
      return host::NavigationDecision::Cancel;
    }
    NavigationDecision decision = decide_navigation(*parsed, rules, window_label, tab_id, gesture, privacy);
    if (decision.log) log::log_line(*decision.log);
    if (!decision.allow && decision.log) {
      detach(*app, [app = *app, window_label, tab_id, refused = parsed->href()] {
        if (auto state = browser_state_or_null(app)) show_refusal(app, *state, window_label, tab_id, refused);
      });
    }
    carry_out(*app, window_label, std::move(decision.action));
    return decision.allow ? host::NavigationDecision::Proceed : host::NavigationDecision::Cancel;
  };
  hooks.new_window = [weak, built_in, tab_id, privacy](const host::HostWebview&,
                                                        const host::NewWindowRequest& request) {
    auto app = weak.lock();
    if (!app) return host::NewWindowDecision::Deny;
    const std::string window_label = content_tab::window_of_page(*app, tab_id, built_in);
    auto parsed = url::parse(request.url);
    if (!parsed) return host::NewWindowDecision::Deny;
    std::optional<PopupSize> requested;
    if (request.size) requested = PopupSize{request.size->width, request.size->height};
    NewWindowDecision decision =
        decide_new_window(*parsed, requested, navigation_rules(*app), request.gesture, request.placement, privacy);
    if (decision.log) log::log_line(*decision.log);
    carry_out(*app, window_label, tab_id, std::move(decision.action), privacy);
    return host::NewWindowDecision::Deny;
  };
  hooks.download = [weak, built_in, tab_id](const host::HostWebview&, host::DownloadEvent& event) {
    auto app = weak.lock();
    return app ? on_download_event(*app, content_tab::window_of_page(*app, tab_id, built_in), event) : true;
  };
  return hooks;
}

}  // namespace parvello

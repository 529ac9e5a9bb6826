/*
 * Decides what a tab's engine gets when a page asks for a permission, and settles the requests
 * that had to wait. The engine callback reads the kind and origins, picks the site store of the
 * tab's window and logs the decision. Allow and Block are answered inside the callback. A prompt
 * is registered with the broker, whose id then keys the engine's deferral and goes to the window
 * in an event. Dropping a tab takes its requests out of the broker first, then completes their
 * deferrals with Deny on the main thread.
 */
#include "src/permission_engine/permission_hook.h"

#include "src/dispatch/event_emit.h"
#include "platform/log/log.h"
#include "src/permission_engine/permission_broker.h"
#include "src/permission_engine/permission_deferrals.h"
#include "src/permissions/engine_kind.h"
#include "src/permissions/site_permission_commands.h"
#include "src/permissions/site_stores.h"
#include "src/tab_model/app_handles.h"
#include "src/tab_model/browser_state.h"

namespace parvello {

namespace {

std::string origin_text(const std::optional<SiteOrigin>& origin, PagePrivacy privacy) {
  return page_address_for_log(privacy, origin ? site_key(*origin) : "<none>");
}

// Clearing saves_in_profile leaves the site store as the place where decisions live, so a changed
// decision counts at the next request.
void answer_at_once(host::PermissionRequest& request, host::PermissionState state) {
  request.state = state;
  request.saves_in_profile = false;
}

// The arguments are taken by value because the task may run after the engine callback that spawned
// it has returned.
runtime::Task<void> emit_permission_requested(host::AppHost app, std::string window_label, PermissionPrompt prompt) {
  send_event_to<"permission-requested">(app, window_label, prompt);
  co_return;
}

}  // namespace

std::string permission_decision_line(const std::string& tab_id, const std::optional<SiteOrigin>& requester,
                                     const std::optional<SiteOrigin>& top_level, PermissionKind kind,
                                     std::string_view stored, std::string_view decision, PagePrivacy privacy) {
  return "[PERMISSION] tab=" + tab_id + " requester=" + origin_text(requester, privacy) +
         " top_level=" + origin_text(top_level, privacy) + " kind=" + std::string(permission_kind_variant_name(kind)) +
         " stored=" + std::string(stored) + " decision=" + std::string(decision);
}

void install_permission_handler(const host::AppHost& app, const std::string& tab_id, PagePrivacy privacy) {
  // The engine keeps the handler, so a strong handle in it would tie the application's lifetime to
  // the webview's.
  const WeakApp weak(app);
  (void)app.with_native_webview(tab_id, [weak, tab_id, privacy](host::EngineWebview& engine) {
    engine.on_permission_requested([weak, tab_id, privacy](host::PermissionRequest& request) {
      if (auto app = weak.lock()) on_permission_requested(*app, tab_id, request, privacy);
    });
  });
}

RequestDecision decide_permission_request(SiteStore* store, const std::optional<SiteOrigin>& requester,
                                          const std::optional<SiteOrigin>& /*top_level: shown, never decides*/,
                                          PermissionKind kind) {
  // The prompt path later dereferences the requester and relies on this early return.
  if (!requester) return RequestDecision::NoOrigin;
  // Starting from Ask makes an unknown kind or a null store fall through to Prompt. With a store,
  // a kind with no stored decision takes its default: Autoplay gives Allow, Camera gives Prompt.
  PermissionState effective = PermissionState::Ask;
  if (kind != PermissionKind::Unknown && store) effective = stored_effective_state(*store, site_key(*requester), kind);
  if (effective == PermissionState::Allow) return RequestDecision::Allow;
  if (effective == PermissionState::Block) return RequestDecision::Block;
  return RequestDecision::Prompt;
}

void on_permission_requested(const host::AppHost& app, const std::string& tab_id, host::PermissionRequest& request,
                             PagePrivacy privacy) {
  const auto log_decision = [&](const std::optional<SiteOrigin>& requester, const std::optional<SiteOrigin>& top_level,
                                PermissionKind kind, std::string_view stored, std::string_view decision) {
    log::log_line(permission_decision_line(tab_id, requester, top_level, kind, stored, decision, privacy));
  };
  const EngineKindReading reading = permission_kind_from_engine(request.kind);
  if (reading.unclassified) {
    // The request goes on as Unknown, which ends in Prompt as long as it has a requesting origin.
    log::log_line("[PERMISSION] tab=" + tab_id + " engine kind " + std::to_string(static_cast<int>(request.kind)) +
                  " is unclassified - asking the user");
  }
  const PermissionKind kind = reading.kind;

  auto state = app.try_state<BrowserState>();
  std::optional<SiteOrigin> top_level;
  if (state) {
    if (auto address = tab_url(*state, tab_id)) top_level = origin_of_url(*address);
  }
  const std::optional<SiteOrigin> requester = origin_of_url(request.uri);
  std::optional<std::string> window_label;
  if (state) window_label = find_tab_window(*state, tab_id);
  // A tab that no window holds is decided by the private store: nothing it
  // asks reaches the file.
  auto store = window_label ? site_store_for_window(app, *window_label) : private_site_permissions(app);

  // The first three cases return, so the code after the switch runs for Prompt alone, with a
  // requester present.
  switch (decide_permission_request(store.get(), requester, top_level, kind)) {
    case RequestDecision::NoOrigin:
      log_decision(requester, top_level, kind, "no origin", "Deny");
      return answer_at_once(request, host::PermissionState::Deny);
    case RequestDecision::Allow:
      log_decision(requester, top_level, kind, "Allow", "Allow");
      return answer_at_once(request, host::PermissionState::Allow);
    case RequestDecision::Block:
      log_decision(requester, top_level, kind, "Block", "Deny");
      return answer_at_once(request, host::PermissionState::Deny);
    case RequestDecision::Prompt:
      break;
  }
  log_decision(requester, top_level, kind, "Ask", "Prompt");

  auto broker = permission_broker(app);
  auto deferrals = app.try_state<PermissionDeferralsState>();
  // Without the broker or the table no later answer could reach the engine, so the request is
  // refused now instead of being left open.
  if (!broker || !deferrals) return answer_at_once(request, host::PermissionState::Deny);
  // Registering comes before deferring because the prompt's id is the key for the deferral.
  // Another thread may take the request out of the broker before it is kept below, but its
  // completion is posted to the main thread, which is still busy in this handler, so it runs after
  // the deferral is in the table.
  const PermissionPrompt prompt = broker->register_request(tab_id, *requester, top_level, kind);
  request.saves_in_profile = false;
  auto deferral = request.defer();
  if (!deferral) return;  // stays waiting without a deferral; its answer finds nothing to complete
  deferrals->table->keep(prompt.id, std::move(deferral));
  // Looked up again so the event goes to the window that holds the tab now. If there is none, the
  // request waits without an event.
  if (state) window_label = find_tab_window(*state, tab_id);
  if (window_label) app.spawn_task(emit_permission_requested(app, *window_label, prompt));
}

void drop_tab_permission_prompts(const host::AppHost& app, const std::string& tab_id) {
  app.spawn_task(drop_tab_permission_prompts_task(app, tab_id));
}

runtime::Task<void> drop_tab_permission_prompts_task(host::AppHost app, std::string tab_id) {
  auto broker = permission_broker(app);
  if (!broker) co_return;
  // Taking the requests out of the broker first means a later answer no longer finds them there.
  const std::vector<PendingPermissionRequest> taken = broker->take_tab(tab_id);
  for (const PendingPermissionRequest& request : taken) {
    // This task may run off the main thread, so it must not touch the deferral table directly. An
    // id without a deferral is simply ignored there.
    post_permission_completion(app, request.id, host::PermissionState::Deny);
  }
  if (!taken.empty()) emit_permission_changed(app);
}

}  // namespace parvello

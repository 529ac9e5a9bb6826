/*
 * Serves the commands behind permission prompts and site settings. An answer goes from the
 * broker's waiting group to the site store and then back to the engine; a settings change goes to
 * the store and resets the webview's own remembered state. Both finish by announcing the change.
 * The prompt list is filtered by the calling window. Failures are returned as text, and lookups of
 * managed state come before any change is made.
 */
#include "src/permission_engine/permission_commands.h"

#include "src/permission_engine/permission_broker.h"
#include "src/permission_engine/permission_deferrals.h"
#include "src/permissions/permission_entries.h"
#include "src/permissions/site_permission_commands.h"
#include "src/permissions/webview_permission_reset.h"
#include "src/tab_model/browser_state.h"

namespace parvello {

namespace {

using host::AppHost;
using host::Invocation;

// Turns a missing broker into an error that names the command, so callers get a usable pointer or
// a text to return.
host::Result<std::shared_ptr<PermissionBroker>> broker_of(const AppHost& app, const Invocation& inv) {
  auto broker = permission_broker(app);
  if (!broker) return std::unexpected(host::state_not_managed_text("broker", inv.command));
  return broker;
}

// Stores the kinds of the origin (allow, block or nothing), then refuses
// or grants the waiting engine requests of the one id.
runtime::Task<Answered<void>> answer_permission_body(AppHost app, const Invocation& inv, std::uint64_t id,
                                                     std::string answer) {
  auto store = caller_site_store(app, inv);
  if (!store) co_return std::unexpected(store.error());
  auto broker = broker_of(app, inv);
  if (!broker) co_return std::unexpected(broker.error());

  // The texts are compared exactly: only these two grant.
  const bool once = answer == "allow_once";
  const bool grant = once || answer == "allow";
  // Looks without taking, so the requests are still in the list if saving the decision fails.
  auto answerable = (*broker)->answerable(id);
  if (!answerable) co_return std::unexpected(std::string(kRequestNoLongerWaiting));
  // Stored between the broker's two holds, never under them.
  if (!once) {
    // Reached for a lasting answer. With allow_once the engine is told to allow, but the store is
    // left alone.
    const PermissionState decision = grant ? PermissionState::Allow : PermissionState::Block;
    // A decision that cannot be saved answers the failure and leaves the
    // request waiting.
    for (PermissionKind kind : answerable->kinds) {
      auto stored = set_site_permission_state(**store, answerable->requester, kind, decision);
      if (!stored) co_return std::unexpected(std::move(stored.error()));
    }
  }
  const std::vector<PendingPermissionRequest> taken = (*broker)->take_id(id);
  // The lock was free while the decision was saved, so another answer or a dropped tab may have
  // taken the group meanwhile. Then there is nothing left to complete.
  if (taken.empty()) co_return std::unexpected(std::string(kRequestNoLongerWaiting));
  const host::PermissionState engine_state = grant ? host::PermissionState::Allow : host::PermissionState::Deny;
  for (const PendingPermissionRequest& request : taken) {
    // Runs on the taken copies, with the broker's mutex already released.
    post_permission_completion(app, request.id, engine_state);
    if (request.requester) reset_webview_permission_state(app, *request.requester, request.kind);
  }
  emit_permission_changed(app);
  co_return Answered<void>{};
}

// set_site_permission, and reset_site_permission as the same with ask.
runtime::Task<Answered<std::vector<PermissionEntry>>> change_site_permission(AppHost app, const Invocation& inv,
                                                                            std::string origin_text,
                                                                            std::string kind_text,
                                                                            std::string state_text) {
  // A value outside these would change nothing the caller meant (or, for a
  // state, remove the decision): refused, naming the value.
  auto origin = origin_of_url(origin_text);
  // Checked before the store is fetched, so a malformed request changes nothing. Origin, kind and
  // state are tested in that order, and the first bad one is named.
  if (!origin) co_return std::unexpected("not an http or https origin: " + origin_text);
  auto kind = parse_permission_kind(kind_text);
  if (!kind) co_return std::unexpected("unknown permission kind: " + kind_text);
  if (state_text != "allow" && state_text != "block" && state_text != "ask") {
    co_return std::unexpected("unknown permission state: " + state_text);
  }
  // Ask is the fallback here only because the check above has already refused other texts.
  const PermissionState state = state_text == "allow"   ? PermissionState::Allow
                                : state_text == "block" ? PermissionState::Block
                                                        : PermissionState::Ask;
  auto store = caller_site_store(app, inv);
  if (!store) co_return std::unexpected(store.error());
  if (auto stored = set_site_permission_state(**store, *origin, *kind, state); !stored) {
    co_return std::unexpected(std::move(stored.error()));
  }
  // Comes after a successful save, so a failed one leaves the webview's state as it was and
  // announces nothing.
  reset_webview_permission_state(app, *origin, *kind);
  emit_permission_changed(app);
  // Reads the entries back from the store, so the caller sees the result of this change together
  // with the origin's other entries.
  co_return site_permission_entries(**store, *origin);
}

}  // namespace

runtime::Task<Answered<void>> answer_permission_command(AppHost app, const Invocation& inv, std::uint64_t id,
                                                        std::string answer) {
  // Passes the body's task on without being a coroutine itself. The invocation is held by
  // reference, so it has to outlive the task.
  return answer_permission_body(std::move(app), inv, id, std::move(answer));
}

runtime::Task<Answered<std::vector<PermissionEntry>>> set_site_permission_command(AppHost app, const Invocation& inv,
                                                                                  std::string origin, std::string kind,
                                                                                  std::string state) {
  return change_site_permission(std::move(app), inv, std::move(origin), std::move(kind), std::move(state));
}

// The same as set_site_permission with the state ask.
runtime::Task<Answered<std::vector<PermissionEntry>>> reset_site_permission_command(AppHost app, const Invocation& inv,
                                                                                    std::string origin,
                                                                                    std::string kind) {
  // A reset still validates the origin and kind and returns the remaining entries.
  return change_site_permission(std::move(app), inv, std::move(origin), std::move(kind), "ask");
}

Answered<std::vector<PermissionPrompt>> permission_prompts_command(const AppHost& app, const Invocation& inv) {
  auto state = app.state<BrowserState>("state", inv.command);
  if (!state) return std::unexpected(state.error());
  auto broker = broker_of(app, inv);
  if (!broker) return std::unexpected(broker.error());
  // The broker's lock is released before any tab's window is looked up.
  const std::vector<PermissionPrompt> prompts = (*broker)->prompts();
  std::vector<PermissionPrompt> out;
  for (const PermissionPrompt& prompt : prompts) {
    // A prompt is shown in the window that holds its tab now, looked up on each call, so it
    // follows a tab that has changed windows. Prompts of other windows are left out, not reported
    // as errors.
    if (find_tab_window(**state, prompt.tab_id) == inv.window_label) out.push_back(prompt);
  }
  return out;
}

// The names given here are what callers use to reach the handlers, so renaming one breaks its
// callers.
void add_permission_commands(CommandHandlers& handlers) {
  handlers.add<"permission_prompts">(&permission_prompts_command);
  handlers.add<"answer_permission">(&answer_permission_command);
  handlers.add<"set_site_permission">(&set_site_permission_command);
  handlers.add<"reset_site_permission">(&reset_site_permission_command);
}

}  // namespace parvello

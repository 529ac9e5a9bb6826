#include "src/permission_engine/permission_commands.h"

#include "src/permission_engine/permission_broker.h"
#include "src/permission_engine/permission_deferrals.h"
#include "src/permissions/permission_entries.h"
#include "src/permissions/site_permission_commands.h"
#include "src/permissions/webview_permission_reset.h"
#include "src/windows/browser_state.h"

namespace parvello {

namespace {

using host::AppHost;
using host::Invocation;

void reply(Invocation& inv, host::CommandResult result) { host::answer_command(inv.resolver, std::move(result)); }

host::Result<std::shared_ptr<PermissionBroker>> broker_of(const AppHost& app, const Invocation& inv) {
  auto broker = permission_broker(app);
  if (!broker) return std::unexpected(host::state_not_managed_text("broker", inv.command));
  return broker;
}

runtime::Task<void> answer_permission(AppHost app, Invocation inv) {
  auto id = host::decode_command_arg<std::uint64_t>(inv, "id");
  if (!id) co_return reply(inv, std::unexpected(id.error()));
  auto answer = host::decode_command_arg<std::string>(inv, "answer");
  if (!answer) co_return reply(inv, std::unexpected(answer.error()));
  auto store = caller_site_store(app, inv);
  if (!store) co_return reply(inv, std::unexpected(store.error()));
  auto broker = broker_of(app, inv);
  if (!broker) co_return reply(inv, std::unexpected(broker.error()));

  // The texts are compared exactly: only these two grant.
  const bool once = *answer == "allow_once";
  const bool grant = once || *answer == "allow";
  auto answerable = (*broker)->answerable(*id);
  if (!answerable) co_return reply(inv, std::unexpected(std::string(kRequestNoLongerWaiting)));
  // Stored between the broker's two holds, never under them.
  if (!once) {
    const PermissionState decision = grant ? PermissionState::Allow : PermissionState::Block;
    for (PermissionKind kind : answerable->kinds) {
      set_site_permission_state(**store, answerable->requester, kind, decision);
    }
  }
  const std::vector<PendingPermissionRequest> taken = (*broker)->take_id(*id);
  if (taken.empty()) co_return reply(inv, std::unexpected(std::string(kRequestNoLongerWaiting)));
  const host::PermissionState engine_state = grant ? host::PermissionState::Allow : host::PermissionState::Deny;
  for (const PendingPermissionRequest& request : taken) {
    post_permission_completion(app, request.id, engine_state);
    if (request.requester) reset_webview_permission_state(app, *request.requester, request.kind);
  }
  emit_permission_changed(app);
  reply(inv, json::Value());
}

// set_site_permission, and reset_site_permission as the same with ask.
runtime::Task<void> change_site_permission(AppHost app, Invocation inv, bool with_state) {
  auto origin_text = host::decode_command_arg<std::string>(inv, "origin");
  if (!origin_text) co_return reply(inv, std::unexpected(origin_text.error()));
  auto kind_text = host::decode_command_arg<std::string>(inv, "kind");
  if (!kind_text) co_return reply(inv, std::unexpected(kind_text.error()));
  std::string state_text;
  if (with_state) {
    auto decoded = host::decode_command_arg<std::string>(inv, "state");
    if (!decoded) co_return reply(inv, std::unexpected(decoded.error()));
    state_text = std::move(*decoded);
  }
  auto origin = origin_of_url(*origin_text);
  if (!origin) co_return reply(inv, json::Value(json::Array{}));
  auto kind = parse_permission_kind(*kind_text);
  if (!kind) co_return reply(inv, json::Value(json::Array{}));
  const PermissionState state = state_text == "allow"   ? PermissionState::Allow
                                : state_text == "block" ? PermissionState::Block
                                                        : PermissionState::Ask;
  auto store = caller_site_store(app, inv);
  if (!store) co_return reply(inv, std::unexpected(store.error()));
  set_site_permission_state(**store, *origin, *kind, state);
  reset_webview_permission_state(app, *origin, *kind);
  emit_permission_changed(app);
  reply(inv, permission_entries_to_value(site_permission_entries(**store, *origin)));
}

void permission_prompts(const AppHost& app, Invocation inv) {
  auto state = app.state<BrowserState>("state", inv.command);
  if (!state) return reply(inv, std::unexpected(state.error()));
  auto broker = broker_of(app, inv);
  if (!broker) return reply(inv, std::unexpected(broker.error()));
  // The broker's lock is released before any tab's window is looked up.
  const std::vector<PermissionPrompt> prompts = (*broker)->prompts();
  json::Array out;
  for (const PermissionPrompt& prompt : prompts) {
    if (find_tab_window(**state, prompt.tab_id) == inv.window_label) out.push_back(serialize_permission_prompt(prompt));
  }
  reply(inv, json::Value(std::move(out)));
}

}  // namespace

std::vector<WindowCommand> permission_commands() {
  return {
      {"answer_permission", {}, &answer_permission},
      {"set_site_permission",
       {},
       [](AppHost app, Invocation inv) { return change_site_permission(std::move(app), std::move(inv), true); }},
      {"reset_site_permission",
       {},
       [](AppHost app, Invocation inv) { return change_site_permission(std::move(app), std::move(inv), false); }},
      {"permission_prompts", &permission_prompts, {}},
  };
}

}  // namespace parvello

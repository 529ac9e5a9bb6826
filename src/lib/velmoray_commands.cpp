#include "src/lib/velmoray_commands.h"

#include "src/lib/guard.h"
#include "src/velmoray/activity.h"
#include "src/velmoray/velmoray_engine.h"

namespace parvello {

void velmoray_activity_command(const host::AppHost& app, host::Invocation inv, std::string tab_id) {
  if (caller_outside_browser_ui(app, inv.webview_label, inv.window_label)) {
    host::answer_command(inv.resolver, std::unexpected(std::string(kOwnInterfaceOnly)));
    return;
  }
  const velmoray::VelmorayActivity record = velmoray::process_activity_map().snapshot(tab_id);
  json::Array domains;
  for (const auto& domain : record.domains) domains.push_back(json::Value(domain));
  json::Object out;
  out.set("blocked", json::Value(record.blocked));
  out.set("domains", json::Value(std::move(domains)));
  out.set("cosmeticRules", json::Value(record.cosmetic_rules));
  out.set("networkCountsAvailable", json::Value(true));
  // Whether any filter list is loaded, and when the refresh tries next (Unix
  // ms, null before its first pass), so the interface never shows blocking
  // as working on the built-in rules alone.
  auto velmoray = app.try_state<velmoray::Velmoray>();
  const std::int64_t next_try = velmoray ? velmoray->next_refresh_unix_ms() : 0;
  out.set("listsLoaded", json::Value(velmoray && velmoray->lists_loaded() > 0));
  out.set("nextListTry", next_try > 0 ? json::Value(next_try) : json::Value());
  host::answer_command(inv.resolver, json::Value(std::move(out)));
}

}  // namespace parvello

#include "src/lib/velmoray_commands.h"

#include "src/lib/guard.h"
#include "src/velmoray/activity.h"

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
  host::answer_command(inv.resolver, json::Value(std::move(out)));
}

}  // namespace parvello

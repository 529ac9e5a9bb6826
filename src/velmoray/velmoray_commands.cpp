#include "src/velmoray/velmoray_commands.h"

#include "src/velmoray/activity.h"
#include "src/velmoray/velmoray_engine.h"

namespace parvello {

host::CommandResult velmoray_activity_command(const host::AppHost& app, const host::Invocation&, std::string tab_id) {
  // Guarded in the table: the dispatcher has run the own-interface guard.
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
  return json::Value(std::move(out));
}

void add_velmoray_commands(CommandHandlers& handlers) {
  handlers.add<"velmoray_activity">(&velmoray_activity_command);
}

}  // namespace parvello

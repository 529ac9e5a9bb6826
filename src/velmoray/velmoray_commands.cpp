/*
 * Answers the interface's question about one tab: the counts come from the process-wide activity
 * map, the state of the lists from the managed engine state.
 */
#include "src/velmoray/velmoray_commands.h"

#include "src/velmoray/activity.h"
#include "src/velmoray/velmoray_engine.h"

namespace parvello {

VelmorayActivityView velmoray_activity_command(const host::AppHost& app, const host::Invocation&,
                                               std::string tab_id) {
  // Guarded in the table: the dispatcher has run the own-interface guard.
  velmoray::VelmorayActivity record = velmoray::process_activity_map().snapshot(tab_id);
  VelmorayActivityView out;
  out.blocked = record.blocked;
  out.domains = std::move(record.domains);
  out.cosmetic_rules = record.cosmetic_rules;
  // Without a managed state, lists_loaded is false and next_list_try stays unset; a time of 0
  // leaves it unset too.
  auto velmoray = app.try_state<velmoray::Velmoray>();
  out.lists_loaded = velmoray && velmoray->lists_loaded() > 0;
  const std::int64_t next_try = velmoray ? velmoray->next_refresh_unix_ms() : 0;
  if (next_try > 0) out.next_list_try = next_try;
  return out;
}

void add_velmoray_commands(CommandHandlers& handlers) {
  handlers.add<"velmoray_activity">(&velmoray_activity_command);
}

}  // namespace parvello

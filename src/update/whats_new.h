// What is new in the running version: the built-in release notes, and
// whether the browser was updated since the previous run and the notes are
// still unseen. The only stored state is the settings' "whats_new_seen".
#pragma once

#include <expected>
#include <optional>
#include <string>

#include "contract/command_table.h"
#include "contract/records/update.h"
#include "platform/json/json.h"

namespace parvello {

class Store;

ReleaseNotes release_notes();

std::optional<std::string> whats_new_seen_of(Store& store);
// The previous run's version text as the run record gave it.
WhatsNewState whats_new_state_of(Store& store, const std::optional<std::string>& previous_version);
// Stores the notes version as seen (when not blank), saves the settings and
// answers the new state, or the text of a failed save (nothing stored then).
// Sends no event.
Answered<WhatsNewState> mark_whats_new_seen(Store& store, const std::optional<std::string>& previous_version);

}  // namespace parvello

// The interface's commands on the downloads list itself: list, remove one,
// clear. Each runs on the main thread and returns its answer; a record's
// partial folder goes with it once the list without it is saved.
#pragma once

#include <cstdint>
#include <vector>

#include "contract/records/download.h"
#include "src/store/store_commands.h"

namespace parvello::store_command {

// Every record, oldest first, as in the file.
Answered<std::vector<Download>> get_downloads(Store& store, StoreEvents& events);
// True when a record with the id was removed (and the list saved); false
// for a download under way, which stays listed.
Answered<bool> remove_download(Store& store, StoreEvents& events, std::uint64_t id);
// Drops every record of a download that ended (the counter stays; one
// running or paused stays listed), saves, sends downloads-changed.
Answered<void> clear_downloads(Store& store, StoreEvents& events);

}  // namespace parvello::store_command

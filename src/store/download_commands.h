// The interface's commands on the downloads list. Each runs on the main
// thread and returns its answer; open and reveal look the record up in a copy and
// call the platform with no lock held.
#pragma once

#include <cstdint>
#include <vector>

#include "contract/command_table.h"
#include "contract/records/download.h"
#include "platform/host/app_host.h"
#include "src/store/store_commands.h"

namespace parvello {

namespace store_command {
// Every record, oldest first, as in the file.
Answered<std::vector<Download>> get_downloads(Store& store, StoreEvents& events);
// True when a record with the id was removed (and the list saved).
Answered<bool> remove_download(Store& store, StoreEvents& events, std::uint64_t id);
// Empties the list (the counter stays), saves, sends downloads-changed.
Answered<void> clear_downloads(Store& store, StoreEvents& events);
}  // namespace store_command

// open_download and reveal_download, as the dispatcher calls them.
Answered<void> open_download_command(const host::AppHost& app, const host::Invocation& invocation,
                                     std::uint64_t id);
Answered<void> reveal_download_command(const host::AppHost& app, const host::Invocation& invocation,
                                       std::uint64_t id);

}  // namespace parvello

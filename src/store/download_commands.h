// Opening and revealing a downloaded file. Each runs on the main thread and
// returns its answer; it looks the record up in a copy and calls the
// platform with no lock held. The list's own commands are in
// download_list_commands.h.
#pragma once

#include <cstdint>

#include "contract/command_table.h"
#include "contract/records/download.h"
#include "platform/host/app_host.h"
#include "src/store/store_commands.h"

namespace parvello {

// open_download and reveal_download, as the dispatcher calls them.
Answered<void> open_download_command(const host::AppHost& app, const host::Invocation& invocation,
                                     std::uint64_t id);
Answered<void> reveal_download_command(const host::AppHost& app, const host::Invocation& invocation,
                                       std::uint64_t id);

}  // namespace parvello

// What the resource savers ask of their neighbours: downloads in progress,
// and the ad-block counters of a tab being released.
#pragma once

#include <string>

#include "platform/host/app_host.h"

namespace parvello {

// A download that this run follows and whose record is running or paused.
// A record left unfinished by an earlier run does not count.
bool download_blocks_savers(const host::AppHost& app);
// Zeroes the tab's ad-block counters, so the page reloaded later starts afresh.
void clear_tab_ad_block_activity(const std::string& tab_label);

}  // namespace parvello

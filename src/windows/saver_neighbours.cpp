#include "src/windows/saver_neighbours.h"

namespace parvello {

// Download tracking and the ad-block counters join these two once their
// modules are part of the program; until then there is nothing to ask.
bool download_blocks_savers(const host::AppHost&) { return false; }
void clear_tab_ad_block_activity(const std::string&) {}

}  // namespace parvello

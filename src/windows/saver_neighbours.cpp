#include "src/windows/saver_neighbours.h"

#include "src/store/download_tracking.h"
#include "src/tab_model/app_handles.h"

namespace parvello {

bool download_blocks_savers(const host::AppHost& app) {
  auto store = managed_store_of(app);
  return store && download_in_progress(app, *store);
}

// The ad-block counters join here once ad blocking is part of the program;
// until then a tab has none to clear.
void clear_tab_ad_block_activity(const std::string&) {}

}  // namespace parvello

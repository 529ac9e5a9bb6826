#include "src/windows/saver_neighbours.h"

#include "src/store/download_tracking.h"
#include "src/tab_model/app_handles.h"
#include "src/velmoray/activity.h"

namespace parvello {

bool download_blocks_savers(const host::AppHost& app) {
  auto store = managed_store_of(app);
  return store && download_in_progress(app, *store);
}

void clear_tab_ad_block_activity(const std::string& tab_label) { velmoray::clear_velmoray_activity(tab_label); }

}  // namespace parvello

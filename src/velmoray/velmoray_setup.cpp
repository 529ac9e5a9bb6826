#include "src/velmoray/velmoray_setup.h"

#include "platform/fs/held_folder.h"
#include "src/velmoray/list_refresh.h"
#include "src/velmoray/page_sweep.h"
#include "src/velmoray/velmoray_engine.h"

namespace parvello::velmoray {

void setup_velmoray(const host::AppHost& app, const std::filesystem::path& data_dir) {
  const auto dir = data_dir / kDirectoryName;
  // A folder that cannot be made leaves the engine with the built-in rules.
  (void)fs::make_folders(dir);
  // Built before the count is read: the engine's build is what counts the
  // cached lists, and the two arguments of one call have no order.
  std::size_t lists_loaded = 0;
  filter::Engine engine = build_velmoray_engine(dir, &lists_loaded);
  app.manage<Velmoray>(Velmoray(std::move(engine), lists_loaded));
  app.spawn_task(page_sweep(app));
  app.spawn_task(refresh_filter_lists(app, dir));
}

}  // namespace parvello::velmoray

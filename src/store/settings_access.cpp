// Settings accessors: one short hold of the settings lock each.
#include "src/store/settings.h"

namespace parvello {

// The edit touches no field; asking for the save is enough to write the settings as they are.
std::expected<void, std::string> save_settings(Store& store) {
  return answer_of(store.change_settings([](SettingsFile&, StoreEdit& edit) { edit.save = true; }));
}

std::expected<void, std::string> mark_bui_complete(Store& store) {
  auto saved = answer_of(store.change_settings([](SettingsFile& s, StoreEdit& edit) {
    s.bui_complete = true;
    edit.save = true;
  }));
  // Remembers the finished run in the process, which is why store_bui_complete asks for this mark
  // as well as for the flag.
  if (!saved) store.finish_first_run_unsaved();
  return saved;
}

bool store_bui_complete(Store& store) {
  return store.first_run_finished_unsaved() || read_setting(store, &SettingsFile::bui_complete);
}

}  // namespace parvello

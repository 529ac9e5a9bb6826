// Settings accessors: one short hold of the settings lock each.
#include "src/store/settings.h"
#include "src/store/store.h"

namespace parvello {
namespace {

template <class M>
auto get(Store& store, M SettingsFile::*member) {
  return store.read_settings([&](const SettingsFile& s) { return s.*member; });
}

}  // namespace

std::expected<void, std::string> save_settings(Store& store) {
  return answer_of(store.change_settings([](SettingsFile&, StoreEdit& edit) { edit.save = true; }));
}

std::expected<void, std::string> mark_bui_complete(Store& store) {
  auto saved = answer_of(store.change_settings([](SettingsFile& s, StoreEdit& edit) {
    s.bui_complete = true;
    edit.save = true;
  }));
  if (!saved) store.finish_first_run_unsaved();
  return saved;
}

bool store_bui_complete(Store& store) {
  return store.first_run_finished_unsaved() || get(store, &SettingsFile::bui_complete);
}
UpdatePolicy store_update_policy(Store& store) { return get(store, &SettingsFile::update); }
SearchEngine store_search_engine(Store& store) { return get(store, &SettingsFile::search_engine); }
StartupMode store_startup(Store& store) { return get(store, &SettingsFile::startup); }
ChromeBehaviour store_chrome_behaviour(Store& store) { return get(store, &SettingsFile::chrome_behaviour); }
std::optional<std::string> store_homepage(Store& store) { return get(store, &SettingsFile::homepage); }
double store_default_zoom(Store& store) { return get(store, &SettingsFile::default_zoom); }
bool store_new_tab_recents(Store& store) { return get(store, &SettingsFile::new_tab_recents); }
bool store_show_bookmarks_bar(Store& store) { return get(store, &SettingsFile::show_bookmarks_bar); }
bool store_memory_saver(Store& store) { return get(store, &SettingsFile::memory_saver); }
bool store_energy_saver(Store& store) { return get(store, &SettingsFile::energy_saver); }
bool store_booster(Store& store) { return get(store, &SettingsFile::booster); }
bool store_autofill(Store& store) { return get(store, &SettingsFile::autofill); }
bool store_password_save_offers(Store& store) { return get(store, &SettingsFile::password_save_offers); }
bool velmoray_enabled(Store& store) { return get(store, &SettingsFile::velmoray); }

}  // namespace parvello

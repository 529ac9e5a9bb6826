// Settings commands.
#include "src/store/settings_commands.h"

#include "platform/text/text.h"
#include "src/store/settings.h"
#include "src/store/store.h"
#include "src/store/store_events.h"

namespace parvello {

// Both callbacks run before this returns, so callers may capture their locals by reference. The
// effect comes after change_settings has returned and must not be run for a failed save.
SettingsAnswer apply_setting(Store& store, StoreEvents& events, const std::function<void(SettingsFile&)>& apply,
                             const std::function<void()>& effect) {
  auto saved = store.change_settings([&](SettingsFile& s, StoreEdit& edit) {
    apply(s);
    edit.save = true;
  });
  if (!saved) return std::unexpected(saved.error().message());
  effect();
  // Read again in a hold of its own after the effect, so it may already include a change made by
  // another thread. The event and the answer share this one copy.
  SettingsView view = get_browser_settings(store);
  events.settings_changed(view);
  return view;
}

SettingsView get_browser_settings(Store& store) {
  return SettingsView{store.read_settings([](const SettingsFile& s) { return s; })};
}

std::optional<std::string> get_download_dir(Store& store) {
  return read_setting(store, &SettingsFile::download_dir);
}

std::expected<void, std::string> choose_download_dir(Store& store, std::string folder) {
  // A blank folder is no folder: the stored text is never blank.
  std::optional<std::string> value;
  if (!text::trim(folder).empty()) value = std::move(folder);
  return answer_of(store.change_settings([&](SettingsFile& s, StoreEdit& edit) {
    // The value is moved out of the enclosing function, so this edit can run just once.
    s.download_dir = std::move(value);
    edit.save = true;
  }));
}

std::expected<void, std::string> clear_download_dir(Store& store) {
  return answer_of(store.change_settings([](SettingsFile& s, StoreEdit& edit) {
    s.download_dir.reset();
    edit.save = true;
  }));
}

}  // namespace parvello

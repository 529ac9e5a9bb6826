// Settings commands.
#include "src/store/settings_commands.h"

#include <cmath>
#include <algorithm>

#include "platform/text/text.h"
#include "src/store/settings.h"
#include "src/store/store.h"
#include "src/store/store_events.h"

namespace parvello {
namespace {

// Stores one field, saves, runs the setter's extra effect, announces, answers.
template <class Apply, class Effect>
SettingsAnswer apply_setting(Store& store, StoreEvents& events, Apply apply, Effect effect) {
  auto saved = store.change_settings([&](SettingsFile& s, StoreEdit& edit) {
    apply(s);
    edit.save = true;
  });
  if (!saved) return std::unexpected(saved.error().message());
  effect();
  events.emit(kSettingsChanged);
  return get_browser_settings(store);
}

template <class Apply>
SettingsAnswer apply_setting(Store& store, StoreEvents& events, Apply apply) {
  return apply_setting(store, events, apply, [] {});
}

}  // namespace

BrowserSettings get_browser_settings(Store& store) {
  // Each value under its own short hold, as every accessor does.
  BrowserSettings v;
  v.search_engine = store_search_engine(store);
  v.startup = store_startup(store);
  v.chrome_behaviour = store_chrome_behaviour(store);
  v.homepage = store_homepage(store);
  v.default_zoom = store_default_zoom(store);
  v.new_tab_recents = store_new_tab_recents(store);
  v.show_bookmarks_bar = store_show_bookmarks_bar(store);
  v.memory_saver = store_memory_saver(store);
  v.energy_saver = store_energy_saver(store);
  v.booster = store_booster(store);
  v.autofill = store_autofill(store);
  v.password_save_offers = store_password_save_offers(store);
  v.velmoray = velmoray_enabled(store);
  return v;
}

SettingsAnswer set_search_engine(Store& store, StoreEvents& events, std::string_view engine) {
  const auto code = search_engine_from_text(engine);
  if (!code) return std::unexpected("unknown search engine `" + std::string(engine) + "`");
  return apply_setting(store, events, [&](SettingsFile& s) { s.search_engine = *code; });
}

SettingsAnswer set_startup(Store& store, StoreEvents& events, std::string_view startup) {
  const auto code = startup_mode_from_text(startup);
  if (!code) return std::unexpected("unknown startup behaviour `" + std::string(startup) + "`");
  return apply_setting(store, events, [&](SettingsFile& s) { s.startup = *code; });
}

SettingsAnswer set_chrome_behaviour(Store& store, StoreEvents& events, std::string_view behaviour) {
  const auto code = chrome_behaviour_from_text(behaviour);
  if (!code) return std::unexpected("unknown chrome behaviour `" + std::string(behaviour) + "`");
  return apply_setting(store, events, [&](SettingsFile& s) { s.chrome_behaviour = *code; });
}

SettingsAnswer set_homepage(Store& store, StoreEvents& events, std::optional<std::string_view> homepage) {
  std::optional<std::string> value;
  if (homepage && !text::trim(*homepage).empty()) value = std::string(*homepage);
  return apply_setting(store, events, [&](SettingsFile& s) { s.homepage = value; });
}

SettingsAnswer set_default_zoom(Store& store, StoreEvents& events, double zoom) {
  const double value = std::isfinite(zoom) ? std::clamp(zoom, kZoomMin, kZoomMax) : 1.0;
  return apply_setting(store, events, [&](SettingsFile& s) { s.default_zoom = value; });
}

SettingsAnswer set_new_tab_recents(Store& store, StoreEvents& events, bool show) {
  return apply_setting(store, events, [&](SettingsFile& s) { s.new_tab_recents = show; });
}

SettingsAnswer set_show_bookmarks_bar(Store& store, StoreEvents& events, bool show) {
  return apply_setting(store, events, [&](SettingsFile& s) { s.show_bookmarks_bar = show; });
}

SettingsAnswer set_memory_saver(Store& store, StoreEvents& events, bool enabled) {
  return apply_setting(store, events, [&](SettingsFile& s) { s.memory_saver = enabled; });
}

SettingsAnswer set_energy_saver(Store& store, StoreEvents& events, bool enabled) {
  return apply_setting(store, events, [&](SettingsFile& s) { s.energy_saver = enabled; });
}

SettingsAnswer set_booster(Store& store, StoreEvents& events, bool enabled) {
  return apply_setting(store, events, [&](SettingsFile& s) { s.booster = enabled; });
}

SettingsAnswer set_autofill(Store& store, StoreEvents& events, bool enabled) {
  return apply_setting(
      store, events, [&](SettingsFile& s) { s.autofill = enabled; },
      [&] { events.autofill_changed(enabled); });
}

SettingsAnswer set_password_save_offers(Store& store, StoreEvents& events, bool enabled) {
  return apply_setting(store, events, [&](SettingsFile& s) { s.password_save_offers = enabled; });
}

SettingsAnswer set_velmoray(Store& store, StoreEvents& events, bool enabled) {
  return apply_setting(
      store, events, [&](SettingsFile& s) { s.velmoray = enabled; }, [&] { events.velmoray_changed(); });
}

std::optional<std::string> get_download_dir(Store& store) {
  return store.read_settings([](const SettingsFile& s) { return s.download_dir; });
}

std::expected<void, std::string> choose_download_dir(Store& store, std::string folder) {
  // A blank folder is no folder: the stored text is never blank.
  std::optional<std::string> value;
  if (!text::trim(folder).empty()) value = std::move(folder);
  return answer_of(store.change_settings([&](SettingsFile& s, StoreEdit& edit) {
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

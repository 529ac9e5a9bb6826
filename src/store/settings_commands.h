// The Settings page's commands: one reader and a setter for each shown row
// of the settings table, each answering the settings view, and the
// download folder's three.
// Setters save settings.json, run their row's effect and send
// settings-changed, in that order; a setter whose rule refuses its argument
// or whose save fails changes nothing, runs no effect, sends nothing and
// answers the refusal's or the failure's text.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

#include "contract/settings_table.h"
#include "src/store/store_events.h"

namespace parvello {

class Store;

using SettingsAnswer = std::expected<SettingsView, std::string>;

// The view of the settings as one hold of the settings lock found them.
SettingsView get_browser_settings(Store& store);

// A shown row's effect, with the value it stored.
template <SettingEffect Effect, class M>
void run_setting_effect(StoreEvents& events, const M& value) {
  if constexpr (Effect == SettingEffect::Autofill) {
    static_assert(std::is_same_v<M, bool>, "the autofill effect belongs to a flag");
    events.autofill_changed(value);
  } else if constexpr (Effect == SettingEffect::Velmoray) {
    events.velmoray_changed();
  }
}

// Stores the value, saves, runs the effect, announces, answers the view.
SettingsAnswer apply_setting(Store& store, StoreEvents& events, const std::function<void(SettingsFile&)>& apply,
                             const std::function<void()>& effect);

// The setter of shown row I, and the handler of its command `set_<key>`: its
// rule turns the argument into the value to store.
template <std::size_t I>
SettingsAnswer set_setting_at(Store& store, StoreEvents& events, setting_table::Arg<I> arg) {
  static_assert(setting_table::kIsShown<setting_table::RowType<I>>, "this setting has no command");
  static constexpr auto row = setting_table::kRow<I>;
  auto value = row.rule(std::move(arg));
  if (!value) return std::unexpected(std::move(value.error()));
  return apply_setting(
      store, events, [&](SettingsFile& s) { s.*row.member = *value; },
      [&] { run_setting_effect<row.effect>(events, *value); });
}

// The same setter named by the setting's key:
// `set_setting<"booster">(store, events, true)`.
template <SettingKey Key>
inline constexpr auto set_setting = &set_setting_at<shown_setting_index<Key>()>;

// The chosen download folder, or none while downloads go to the system's
// Downloads folder. Choosing and forgetting save settings.json, answer a
// failed save's text and send no event: the folder is not part of the
// settings view.
std::optional<std::string> get_download_dir(Store& store);
std::expected<void, std::string> choose_download_dir(Store& store, std::string folder);
std::expected<void, std::string> clear_download_dir(Store& store);

}  // namespace parvello

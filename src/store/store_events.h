// What the Store's commands tell the rest of the program. The shell connects
// emit() to the host's event broadcast and the two effect hooks to the tab
// and ad-blocking subsystems once those exist; until then they may do nothing.
#pragma once

#include <string_view>

namespace parvello {

inline constexpr std::string_view kSettingsChanged = "settings-changed";
inline constexpr std::string_view kBookmarksChanged = "bookmarks-changed";

class StoreEvents {
 public:
  virtual ~StoreEvents() = default;
  // Sends a payload-less (null) event to every window. Never called while a
  // Store lock is held.
  virtual void emit(std::string_view event) = 0;
  // After set_autofill stored and saved the flag, before settings-changed:
  // push the flag into every content page and clear the tabs' detected fields.
  virtual void autofill_changed(bool /*enabled*/) {}
  // After set_velmoray stored and saved the flag, before settings-changed:
  // make open tabs apply or remove cosmetic filtering.
  virtual void velmoray_changed() {}
};

}  // namespace parvello

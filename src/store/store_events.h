// What the Store's commands tell the rest of the program. The shell connects
// emit() to the host's event broadcast and the two effect hooks to the tab
// and ad-blocking subsystems. The effects have no default: a setter whose
// effect silently did nothing would leave open pages out of step.
#pragma once

#include <string_view>

#include "contract/event_table.h"
#include "contract/settings_table.h"

namespace parvello {

inline constexpr std::string_view kSettingsChanged = event_name<"settings-changed">();
inline constexpr std::string_view kBookmarksChanged = event_name<"bookmarks-changed">();
// StoreBroadcast sends these with no payload, as the event table says;
// settings-changed carries the settings view (StoreEvents::settings_changed).
static_assert(event_spec<"settings-changed">().payload == EventPayload::Object &&
              event_spec<"settings-changed">().record == SettingsView::json_record().name);
static_assert(event_spec<"bookmarks-changed">().payload == EventPayload::Null);
static_assert(event_spec<"downloads-changed">().payload == EventPayload::Null);

// Event broadcast alone: enough for work that changes no setting with an
// effect on open pages (bookmark imports).
class StoreBroadcast {
 public:
  virtual ~StoreBroadcast() = default;
  // Sends a payload-less (null) event to every window. Never called while a
  // Store lock is held.
  virtual void emit(std::string_view event) = 0;
};

class StoreEvents : public StoreBroadcast {
 public:
  // After set_autofill stored and saved the flag, before settings-changed:
  // push the flag into every content page and clear the tabs' detected fields.
  virtual void autofill_changed(bool enabled) = 0;
  // After set_velmoray stored and saved the flag, before settings-changed:
  // make open tabs apply or remove cosmetic filtering.
  virtual void velmoray_changed() = 0;
  // After every setter that stored and saved its value: send settings-changed
  // to every window with the settings as they are when it goes out (the
  // view the setter answers, unless another setter changed them since), so
  // every open window and Settings page shows them without reading them again.
  virtual void settings_changed(const SettingsView& view) = 0;
};

}  // namespace parvello

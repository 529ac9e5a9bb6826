// The program's event contract: every event it sends to its interface, with
// the JSON its payload is. An emitter sends an event only through
// src/dispatch/event_emit.h, which takes the payload as the record named here (so
// a name outside the table or a payload of another record does not compile),
// and the interface's typed `listen_event` (ui/src/bridge/commands.ts) is
// generated from this table by contract/tools/command_client.cpp.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace parvello {

// The JSON an event carries.
enum class EventPayload : std::uint8_t {
  Null,    // nothing: the interface reads what changed through a command
  Text,    // a JSON text
  Object,  // the record `record` names
  List,    // an array of the record `record` names
};

struct EventSpec {
  std::string_view name;
  EventPayload payload = EventPayload::Null;
  // The record an Object or List payload is (or holds), by the name its
  // json_record() gives.
  std::string_view record = {};
};

namespace event_table_entries {

// One line per event: name, payload, payload record. Grouped by the folder
// that sends it.
inline constexpr EventSpec kEvents[] = {
    // src/lib
    {"bui-completed", EventPayload::Null},
    // src/store
    {"bookmarks-changed", EventPayload::Null},
    {"downloads-changed", EventPayload::Null},
    {"settings-changed", EventPayload::Object, "SettingsView"},
    {"store-unsaved", EventPayload::Object, "UnsavedFile"},
    {"store-saved", EventPayload::Text},
    // src/windows
    {"tabs-changed", EventPayload::List, "TabView"},
    {"session-unsaved", EventPayload::Text},
    {"session-saved", EventPayload::Null},
    // src/browser
    {"find-changed", EventPayload::Object, "FindStatus"},
    {"popup-requested", EventPayload::Object, "PopupRequest"},
    {"shortcut", EventPayload::Text},
    // src/permissions and src/permission_engine
    {"permission-changed", EventPayload::Null},
    {"permission-requested", EventPayload::Object, "PermissionPrompt"},
    // src/murzen
    {"password-save-offer", EventPayload::Object, "PasswordSaveOffer"},
    // src/corvanta_id
    {"corvanta-id-auth-result", EventPayload::Object, "SignInResult"},
    // src/update
    {"update-changed", EventPayload::Null},
};

}  // namespace event_table_entries

constexpr std::span<const EventSpec> event_table() { return event_table_entries::kEvents; }

// An event name as a template argument: `send_event<"tabs-changed">(...)`.
template <std::size_t N>
struct EventName {
  char text[N]{};
  consteval EventName(const char (&name)[N]) { std::copy_n(name, N, text); }
  constexpr std::string_view view() const { return {text, N - 1}; }
};

namespace event_detail {

inline constexpr std::size_t kNoEvent = static_cast<std::size_t>(-1);

template <EventName Name>
consteval std::size_t index_of() {
  for (std::size_t i = 0; i < event_table().size(); ++i) {
    if (event_table()[i].name == Name.view()) return i;
  }
  return kNoEvent;
}

}  // namespace event_detail

// The table's line of an event; a name outside the table does not compile.
template <EventName Name>
consteval const EventSpec& event_spec() {
  static_assert(event_detail::index_of<Name>() != event_detail::kNoEvent, "not an event of contract/event_table.h");
  return event_table()[event_detail::index_of<Name>()];
}

// The name of an event of the table, for code that keeps it as a text.
template <EventName Name>
consteval std::string_view event_name() {
  return event_spec<Name>().name;
}

}  // namespace parvello

// Sending an event of the table (contract/event_table.h) with its payload as
// the table's record: the record writes the JSON, so the payload's shape is
// declared once, in its json_record(), and the interface's types come from
// the same declaration.
//
//   send_event_to<"find-changed">(app, window_label, status);  // FindStatus
//   send_event<"bookmarks-changed">(app);                       // no payload
//
// A name outside the table, a payload where the table has none (or none
// where it has one) and a record other than the table's do not compile.
#pragma once

#include <string>
#include <type_traits>
#include <vector>

#include "contract/event_table.h"
#include "contract/record_names.h"
#include "platform/host/app_host.h"
#include "platform/json/records.h"

namespace parvello {

namespace event_detail {

using record_names::is_record_named;
using record_names::ListOf;

// Whether a payload of C++ type P is what the event carries.
template <EventName Name, class P>
consteval bool payload_fits() {
  constexpr EventSpec spec = event_spec<Name>();
  if constexpr (spec.payload == EventPayload::Text) {
    return std::is_same_v<P, std::string>;
  } else if constexpr (spec.payload == EventPayload::Object) {
    return is_record_named<P>(spec.record);
  } else if constexpr (spec.payload == EventPayload::List) {
    if constexpr (ListOf<P>::value) {
      return is_record_named<typename ListOf<P>::element>(spec.record);
    } else {
      return false;
    }
  } else {
    return false;
  }
}

}  // namespace event_detail

// The JSON an event carries for a payload.
template <EventName Name, class P>
json::Value event_payload(const P& payload) {
  static_assert(event_detail::payload_fits<Name, P>(), "the payload is not the record contract/event_table.h names");
  return json::to_value(payload);
}

// To every chrome webview and every native listener.
template <EventName Name>
void send_event(const host::AppHost& app) {
  static_assert(event_spec<Name>().payload == EventPayload::Null, "this event carries a payload");
  app.emit_event(std::string(Name.view()), json::Value());
}
template <EventName Name, class P>
void send_event(const host::AppHost& app, const P& payload) {
  app.emit_event(std::string(Name.view()), event_payload<Name>(payload));
}

// To the targets labelled exactly `target` (a window's chrome webview).
template <EventName Name>
void send_event_to(const host::AppHost& app, const std::string& target) {
  static_assert(event_spec<Name>().payload == EventPayload::Null, "this event carries a payload");
  app.emit_event_to(target, std::string(Name.view()), json::Value());
}
template <EventName Name, class P>
void send_event_to(const host::AppHost& app, const std::string& target, const P& payload) {
  app.emit_event_to(target, std::string(Name.view()), event_payload<Name>(payload));
}

}  // namespace parvello

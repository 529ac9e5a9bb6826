// The capabilities a site can ask for, the stored decision for one of them,
// the prompt the interface shows for waiting requests, and a site's
// decisions as the interface lists them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/json/json.h"

namespace parvello {

// The value orders kinds wherever they are keyed: inside a site in
// permissions.json and in the extra rows of a site's list.
enum class PermissionKind : std::uint8_t {
  Camera = 0,
  Microphone = 1,
  Geolocation = 2,
  Notifications = 3,
  ClipboardRead = 4,
  LocalFonts = 5,
  OtherSensors = 6,
  Midi = 7,
  Autoplay = 8,
  WindowManagement = 9,
  FileReadWrite = 10,
  AutomaticDownloads = 11,
  DurableStorage = 12,
  Unknown = 13,
};

inline constexpr std::size_t kPermissionKindCount = 14;

// Every kind in value order.
inline constexpr std::array<PermissionKind, kPermissionKindCount> kAllPermissionKinds = {
    PermissionKind::Camera,       PermissionKind::Microphone,         PermissionKind::Geolocation,
    PermissionKind::Notifications, PermissionKind::ClipboardRead,      PermissionKind::LocalFonts,
    PermissionKind::OtherSensors, PermissionKind::Midi,               PermissionKind::Autoplay,
    PermissionKind::WindowManagement, PermissionKind::FileReadWrite,  PermissionKind::AutomaticDownloads,
    PermissionKind::DurableStorage, PermissionKind::Unknown};

// The stored decision of a site for one kind.
enum class PermissionState : std::uint8_t { Ask = 0, Allow = 1, Block = 2 };

}  // namespace parvello

namespace parvello::json {

template <>
struct EnumTexts<PermissionKind> {
  static constexpr std::pair<PermissionKind, std::string_view> values[] = {
      {PermissionKind::Camera, "camera"},
      {PermissionKind::Microphone, "microphone"},
      {PermissionKind::Geolocation, "geolocation"},
      {PermissionKind::Notifications, "notifications"},
      {PermissionKind::ClipboardRead, "clipboard_read"},
      {PermissionKind::LocalFonts, "local_fonts"},
      {PermissionKind::OtherSensors, "other_sensors"},
      {PermissionKind::Midi, "midi"},
      {PermissionKind::Autoplay, "autoplay"},
      {PermissionKind::WindowManagement, "window_management"},
      {PermissionKind::FileReadWrite, "file_read_write"},
      {PermissionKind::AutomaticDownloads, "automatic_downloads"},
      {PermissionKind::DurableStorage, "durable_storage"},
      {PermissionKind::Unknown, "unknown"},
  };
};

template <>
struct EnumTexts<PermissionState> {
  static constexpr std::pair<PermissionState, std::string_view> values[] = {
      {PermissionState::Ask, "ask"},
      {PermissionState::Allow, "allow"},
      {PermissionState::Block, "block"},
  };
};

}  // namespace parvello::json

namespace parvello {

struct PermissionPrompt {
  std::uint64_t id = 0;
  std::string tab_id;
  std::string origin;
  std::string top_level_origin;  // empty when the tab had no http(s) page
  bool third_party = false;
  std::vector<PermissionKind> kinds;  // distinct, in order of first arrival
  std::vector<std::string> phrases;   // one per kind
  bool operator==(const PermissionPrompt&) const = default;
  static constexpr auto json_record() {
    return json::record<PermissionPrompt>(
               "PermissionPrompt", json::required("id", &PermissionPrompt::id),
               json::required("tabId", &PermissionPrompt::tab_id), json::required("origin", &PermissionPrompt::origin),
               json::required("topLevelOrigin", &PermissionPrompt::top_level_origin),
               json::required("thirdParty", &PermissionPrompt::third_party),
               json::required("kinds", &PermissionPrompt::kinds), json::required("phrases", &PermissionPrompt::phrases))
        .objects_only();
  }
};

// One row of a site's decisions as the interface lists them.
struct PermissionEntry {
  PermissionKind kind = PermissionKind::Camera;
  std::string label;
  PermissionState state = PermissionState::Ask;
  PermissionState default_state = PermissionState::Ask;
  bool operator==(const PermissionEntry&) const = default;
  static constexpr auto json_record() {
    return json::record<PermissionEntry>("PermissionEntry", json::required("kind", &PermissionEntry::kind),
                                         json::required("label", &PermissionEntry::label),
                                         json::required("state", &PermissionEntry::state),
                                         json::required("defaultState", &PermissionEntry::default_state))
        .objects_only();
  }
};

// What tab_site_permissions answers: the site of a tab's page and its rows.
struct SitePermissions {
  std::optional<std::string> origin;  // none (and no rows): the page is no http(s) one
  std::vector<PermissionEntry> records;
  static constexpr auto json_record() {
    return json::record<SitePermissions>("SitePermissions", json::required("origin", &SitePermissions::origin),
                                         json::required("records", &SitePermissions::records))
        .objects_only();
  }
};

}  // namespace parvello

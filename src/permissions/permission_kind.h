// The capabilities a site can ask for, the stored decision for one of them,
// and every fixed text and number that goes with each kind.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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

// The JSON name ("camera", "clipboard_read", ...).
std::string_view permission_kind_name(PermissionKind kind);
// The label of a site's list ("Location"); empty for Unknown, which is never listed.
std::string_view permission_kind_label(PermissionKind kind);
// Completes "{origin} wants to ..." in a prompt.
std::string_view permission_kind_phrase(PermissionKind kind);
// The name log lines print ("ClipboardRead").
std::string_view permission_kind_variant_name(PermissionKind kind);
// Allow for Autoplay, Ask for every other kind.
PermissionState default_permission_state(PermissionKind kind);

// Exact, case-sensitive match of a JSON name; anything else is the JSON
// reader's unknown-variant text naming all fourteen names.
std::expected<PermissionKind, std::string> permission_kind_from_name(std::string_view name);
// The same match for a command argument: none for any other text.
std::optional<PermissionKind> parse_permission_kind(std::string_view name);

std::string_view permission_state_name(PermissionState state);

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

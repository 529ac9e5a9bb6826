#include "src/permissions/permission_kind.h"

namespace parvello {

namespace {

struct KindTexts {
  std::string_view label;
  std::string_view phrase;
  std::string_view variant;
  int engine_number;
};

// In kind order; the one table every mapping reads.
constexpr std::array<KindTexts, kPermissionKindCount> kKinds = {{
    {"Camera", "use your camera", "Camera", 2},
    {"Microphone", "use your microphone", "Microphone", 1},
    {"Location", "know your location", "Geolocation", 3},
    {"Notifications", "send you notifications", "Notifications", 4},
    {"Clipboard", "see text you have copied", "ClipboardRead", 6},
    {"Local fonts", "see the fonts on your computer", "LocalFonts", 10},
    {"Motion sensors", "use your device's motion sensors", "OtherSensors", 5},
    {"MIDI devices", "use your MIDI devices", "Midi", 11},
    {"Autoplay", "play media automatically", "Autoplay", 9},
    {"Window placement", "place windows on your screens", "WindowManagement", 12},
    {"Files", "read and write files you choose", "FileReadWrite", 8},
    {"Multiple downloads", "download multiple files", "AutomaticDownloads", 7},
    {"Persistent storage", "keep its data on this device", "DurableStorage", 13},
    {"", "use an unrecognised capability", "Unknown", 0},
}};

// Engine number -> kind, for 0..13.
constexpr std::array<PermissionKind, 14> kFromEngine = [] {
  std::array<PermissionKind, 14> out{};
  out.fill(PermissionKind::Unknown);
  for (std::size_t i = 0; i < kKinds.size(); ++i) {
    out[static_cast<std::size_t>(kKinds[i].engine_number)] = static_cast<PermissionKind>(i);
  }
  return out;
}();

const KindTexts& texts(PermissionKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  return kKinds[i < kKinds.size() ? i : kKinds.size() - 1];
}

}  // namespace

std::string_view permission_kind_name(PermissionKind kind) { return json::enum_text(kind); }
std::string_view permission_kind_label(PermissionKind kind) { return texts(kind).label; }
std::string_view permission_kind_phrase(PermissionKind kind) { return texts(kind).phrase; }
std::string_view permission_kind_variant_name(PermissionKind kind) { return texts(kind).variant; }

PermissionState default_permission_state(PermissionKind kind) {
  return kind == PermissionKind::Autoplay ? PermissionState::Allow : PermissionState::Ask;
}

std::expected<PermissionKind, std::string> permission_kind_from_name(std::string_view name) {
  auto kind = json::enum_from_text<PermissionKind>(name);
  if (!kind) return std::unexpected(kind.error().message);
  return *kind;
}

std::optional<PermissionKind> parse_permission_kind(std::string_view name) {
  for (const auto& [kind, text] : json::EnumTexts<PermissionKind>::values) {
    if (text == name) return kind;
  }
  return std::nullopt;
}

int engine_permission_number(PermissionKind kind) { return texts(kind).engine_number; }

PermissionKind permission_kind_from_engine_number(int number) {
  if (number < 0 || number >= static_cast<int>(kFromEngine.size())) return PermissionKind::Unknown;
  return kFromEngine[static_cast<std::size_t>(number)];
}

std::string_view permission_state_name(PermissionState state) { return json::enum_text(state); }

}  // namespace parvello

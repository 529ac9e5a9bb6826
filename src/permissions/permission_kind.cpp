/*
 * Serves the fixed texts of a permission kind from one table indexed by the kind's number, so the
 * rows must stay in the order of the enum's values with Unknown last. The two name lookups do not
 * read this table: they go through the JSON enum texts, so editing a label, phrase or variant here
 * leaves parsing as it was. One lookup explains a failed match, the other just answers none.
 */
#include "src/permissions/permission_kind.h"

namespace parvello {

namespace {

struct KindTexts {
  std::string_view label;
  std::string_view phrase;
  std::string_view variant;
};

// In kind order; the one table every text reads.
constexpr std::array<KindTexts, kPermissionKindCount> kKinds = {{
    {"Camera", "use your camera", "Camera"},
    {"Microphone", "use your microphone", "Microphone"},
    {"Location", "know your location", "Geolocation"},
    {"Notifications", "send you notifications", "Notifications"},
    {"Clipboard", "see text you have copied", "ClipboardRead"},
    {"Local fonts", "see the fonts on your computer", "LocalFonts"},
    {"Motion sensors", "use your device's motion sensors", "OtherSensors"},
    {"MIDI devices", "use your MIDI devices", "Midi"},
    {"Autoplay", "play media automatically", "Autoplay"},
    {"Window placement", "place windows on your screens", "WindowManagement"},
    {"Files", "read and write files you choose", "FileReadWrite"},
    {"Multiple downloads", "download multiple files", "AutomaticDownloads"},
    {"Persistent storage", "keep its data on this device", "DurableStorage"},
    {"", "use an unrecognised capability", "Unknown"},
}};

const KindTexts& texts(PermissionKind kind) {
  const auto i = static_cast<std::size_t>(kind);
  // A number past the table gets the last row, the texts of Unknown: 14 reads row 13, and a
  // negative value does too, since it turns into a huge std::size_t.
  return kKinds[i < kKinds.size() ? i : kKinds.size() - 1];
}

}  // namespace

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
  // Builds no error text on a miss, unlike permission_kind_from_name; an empty name equals none of
  // the texts and falls through.
  for (const auto& [kind, text] : json::EnumTexts<PermissionKind>::values) {
    if (text == name) return kind;
  }
  return std::nullopt;
}

}  // namespace parvello

/*
 * Checks what can drift apart when a kind is added or moved: its JSON name, its pairing with the
 * engine's own enum, and its texts and default state. The expected names and pairs are written out
 * by hand instead of being read from the code under test, so a wrong name or pairing fails here.
 */
#include "src/permissions/permission_kind.h"

#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <set>
#include <utility>

#include "src/permissions/engine_kind.h"

namespace parvello {
namespace {

TEST(PermissionKind, NamesMatchExactlyAndRefuseWithTheFullList) {
  EXPECT_EQ(permission_kind_from_name("camera"), PermissionKind::Camera);
  EXPECT_EQ(permission_kind_from_name("unknown"), PermissionKind::Unknown);
  EXPECT_EQ(permission_kind_from_name("clipboard_read"), PermissionKind::ClipboardRead);
  // Near misses of real names, plus the empty text: a capital, a trailing space, all capitals, a
  // hyphen for the underscore. Trimming or case folding in the lookup would make one of them
  // match.
  for (const char* bad : {"Camera", "camera ", "", "CAMERA", "clipboard-read"}) {
    auto kind = permission_kind_from_name(bad);
    // Must stop the test on an unexpected match, because reading error() of an expected that holds
    // a value is undefined.
    ASSERT_FALSE(kind) << bad;
    EXPECT_EQ(kind.error(), "unknown variant `" + std::string(bad) +
                                "`, expected one of `camera`, `microphone`, `geolocation`, `notifications`, "
                                "`clipboard_read`, `local_fonts`, `other_sensors`, `midi`, `autoplay`, "
                                "`window_management`, `file_read_write`, `automatic_downloads`, "
                                "`durable_storage`, `unknown`");
    EXPECT_EQ(parse_permission_kind(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(parse_permission_kind("unknown"), PermissionKind::Unknown);
}

TEST(PermissionKind, EngineKindsFollowTheTableNotTheValues) {
  using E = host::PermissionKind;
  // The two enums number their members differently, so a cast cannot replace the mapping. In kind
  // order DurableStorage is 12 and Unknown 13, while the engine's durable storage is 13: a cast
  // from the engine would turn it into Unknown.
  const std::pair<E, PermissionKind> table[] = {
      {E::Microphone, PermissionKind::Microphone},
      {E::Camera, PermissionKind::Camera},
      {E::Geolocation, PermissionKind::Geolocation},
      {E::Notifications, PermissionKind::Notifications},
      {E::OtherSensors, PermissionKind::OtherSensors},
      {E::ClipboardRead, PermissionKind::ClipboardRead},
      {E::MultipleAutomaticDownloads, PermissionKind::AutomaticDownloads},
      {E::FileReadWrite, PermissionKind::FileReadWrite},
      {E::Autoplay, PermissionKind::Autoplay},
      {E::LocalFonts, PermissionKind::LocalFonts},
      {E::MidiSystemExclusiveMessages, PermissionKind::Midi},
      {E::WindowManagement, PermissionKind::WindowManagement},
      {E::DurableStorage, PermissionKind::DurableStorage},
  };
  for (auto [engine, kind] : table) {
    const int number = static_cast<int>(engine);
    EXPECT_EQ(permission_kind_from_engine(engine).kind, kind) << number;
    EXPECT_FALSE(permission_kind_from_engine(engine).unclassified) << number;
    EXPECT_EQ(engine_permission_kind(kind), engine) << number;
  }
  // Durable storage is the engine's 13 both ways; only Unknown is its 0.
  EXPECT_EQ(static_cast<int>(engine_permission_kind(PermissionKind::DurableStorage)), 13);
  EXPECT_EQ(engine_permission_kind(PermissionKind::Unknown), E::Unknown);
  // Every kind but Unknown reaches the engine as a value of its own.
  std::set<int> numbers;
  // A set drops duplicates, so the sizes agree only when no two kinds share an engine number.
  for (PermissionKind kind : kAllPermissionKinds) numbers.insert(static_cast<int>(engine_permission_kind(kind)));
  EXPECT_EQ(numbers.size(), std::size(kAllPermissionKinds));
  // Both edges of the known range 1 to 13 are tried, then values far outside it. The engine's own
  // 0 counts as unclassified just like a number it has no name for.
  for (int number : {0, 14, -1, 99, std::numeric_limits<int>::min()}) {
    const EngineKindReading reading = permission_kind_from_engine(static_cast<E>(number));
    EXPECT_EQ(reading.kind, PermissionKind::Unknown) << number;
    EXPECT_TRUE(reading.unclassified) << number;
  }
}

TEST(PermissionKind, TextsAndDefaults) {
  EXPECT_EQ(permission_kind_label(PermissionKind::Geolocation), "Location");
  EXPECT_EQ(permission_kind_label(PermissionKind::Unknown), "");
  EXPECT_EQ(permission_kind_phrase(PermissionKind::OtherSensors), "use your device's motion sensors");
  EXPECT_EQ(permission_kind_phrase(PermissionKind::Unknown), "use an unrecognised capability");
  EXPECT_EQ(permission_kind_variant_name(PermissionKind::ClipboardRead), "ClipboardRead");
  // The JSON name is a third spelling beside the label and the variant name, and it is the one
  // permission_kind_from_name accepts.
  EXPECT_EQ(json::write(PermissionKind::ClipboardRead), "\"clipboard_read\"");
  EXPECT_EQ(default_permission_state(PermissionKind::Autoplay), PermissionState::Allow);
  EXPECT_EQ(default_permission_state(PermissionKind::Midi), PermissionState::Ask);
  EXPECT_EQ(default_permission_state(PermissionKind::Unknown), PermissionState::Ask);
}

}  // namespace
}  // namespace parvello

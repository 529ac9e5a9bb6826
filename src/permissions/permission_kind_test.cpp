#include "src/permissions/permission_kind.h"

#include <gtest/gtest.h>

#include "src/permissions/engine_kind.h"

namespace parvello {
namespace {

TEST(PermissionKind, NamesMatchExactlyAndRefuseWithTheFullList) {
  EXPECT_EQ(permission_kind_from_name("camera"), PermissionKind::Camera);
  EXPECT_EQ(permission_kind_from_name("unknown"), PermissionKind::Unknown);
  EXPECT_EQ(permission_kind_from_name("clipboard_read"), PermissionKind::ClipboardRead);
  for (const char* bad : {"Camera", "camera ", "", "CAMERA", "clipboard-read"}) {
    auto kind = permission_kind_from_name(bad);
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

TEST(PermissionKind, EngineNumbersFollowTheTableNotTheValues) {
  const std::pair<int, PermissionKind> table[] = {
      {1, PermissionKind::Microphone},      {2, PermissionKind::Camera},
      {3, PermissionKind::Geolocation},     {4, PermissionKind::Notifications},
      {5, PermissionKind::OtherSensors},    {6, PermissionKind::ClipboardRead},
      {7, PermissionKind::AutomaticDownloads}, {8, PermissionKind::FileReadWrite},
      {9, PermissionKind::Autoplay},        {10, PermissionKind::LocalFonts},
      {11, PermissionKind::Midi},           {12, PermissionKind::WindowManagement},
      {13, PermissionKind::DurableStorage},
  };
  for (auto [number, kind] : table) {
    EXPECT_EQ(permission_kind_from_engine_number(number), kind) << number;
    EXPECT_EQ(engine_permission_number(kind), number) << number;
    EXPECT_FALSE(permission_kind_from_engine(number).unclassified) << number;
  }
  for (int number : {0, 14, -1, 99, std::numeric_limits<int>::min()}) {
    EXPECT_EQ(permission_kind_from_engine_number(number), PermissionKind::Unknown) << number;
    EXPECT_TRUE(permission_kind_from_engine(number).unclassified) << number;
  }
  EXPECT_EQ(engine_permission_number(PermissionKind::Unknown), 0);
}

TEST(PermissionKind, TextsAndDefaults) {
  EXPECT_EQ(permission_kind_label(PermissionKind::Geolocation), "Location");
  EXPECT_EQ(permission_kind_label(PermissionKind::Unknown), "");
  EXPECT_EQ(permission_kind_phrase(PermissionKind::OtherSensors), "use your device's motion sensors");
  EXPECT_EQ(permission_kind_phrase(PermissionKind::Unknown), "use an unrecognised capability");
  EXPECT_EQ(permission_kind_variant_name(PermissionKind::ClipboardRead), "ClipboardRead");
  EXPECT_EQ(json::write(PermissionKind::ClipboardRead), "\"clipboard_read\"");
  EXPECT_EQ(default_permission_state(PermissionKind::Autoplay), PermissionState::Allow);
  EXPECT_EQ(default_permission_state(PermissionKind::Midi), PermissionState::Ask);
  EXPECT_EQ(default_permission_state(PermissionKind::Unknown), PermissionState::Ask);
}

}  // namespace
}  // namespace parvello

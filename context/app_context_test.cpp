/*
 * Builds the context as start-up does and compares it with literal values, then checks the icon
 * pixel by pixel and the ordering of versions. The identity values are written out again on
 * purpose of the comparison, so a changed constant, such as a new version, needs a matching change
 * here.
 */
#include "context/app_context.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>

#include "context/acl.h"
#include "contract/command_table.h"

namespace parvello {
namespace {

TEST(AppContext, IdentityWindowAndDeepLinks) {
  // Static, so the file entry stays alive for as long as the context's asset table may refer to
  // it.
  static const EmbeddedFile files[] = {{"/index.html", {}, "text/html"}};
  auto ctx = run_app_context_builder(AssetTable{files, "'sha256-x'"});
  ASSERT_TRUE(ctx) << ctx.error();
  ASSERT_EQ(ctx->assets.files.size(), 1u);
  EXPECT_EQ(ctx->assets.files[0].path, "/index.html");
  EXPECT_EQ(ctx->assets.script_hash, "'sha256-x'");
  EXPECT_EQ(ctx->version, "1.0.0-preview.13");
  EXPECT_EQ(ctx->identifier, "com.tabrinhold.parvello");
  EXPECT_EQ(ctx->product_name, "Parvello");
  EXPECT_EQ(ctx->description, "Parvello - a standalone browser built by Tabrinhold.");
  ASSERT_EQ(ctx->windows.size(), 1u);
  const auto& main = ctx->windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url, "index.html");
  EXPECT_EQ(main.title, "Parvello");
  EXPECT_EQ(main.size, (host::LogicalSize{1100, 720}));
  EXPECT_EQ(main.min_size, (host::LogicalSize{1100, 720}));
  EXPECT_EQ(main.min_size_floor, (host::LogicalSize{370, 300}));
  EXPECT_FALSE(main.visible);
  EXPECT_FALSE(main.decorations);
  EXPECT_FALSE(main.drag_drop);
  // main_window_config does not set this field, so the line pins the default of
  // host::WindowConfig.
  EXPECT_TRUE(main.resizable);
  EXPECT_EQ(deep_link_schemes(*ctx), std::vector<std::string>{"parvello"});
  EXPECT_EQ(json::write(ctx->plugin_config), R"({"deep-link":{"desktop":{"schemes":["parvello"]}}})");
  // One entry per key: every command of the command table and the framework's own.
  std::set<std::string_view> keys;
  for (const auto& spec : command_table()) keys.insert(spec.name);
  for (auto key : acl_framework_commands()) keys.insert(key);
  // The set counts a key once even if both lists were to name it, so the sizes agree only when the
  // access list has one entry for each distinct key.
  EXPECT_EQ(ctx->access_list.size(), keys.size());
}

TEST(AppContext, DefaultIconIsTheProductMark) {
  auto icon = default_window_icon();
  ASSERT_EQ(icon.size(), 4096u);
  // Four bytes a pixel, row by row: pixel (16, 16) starts at byte (16 * 32 + 16) * 4 = 2112.
  auto pixel = [&](int x, int y) { return &icon[static_cast<std::size_t>((y * 32 + x) * 4)]; };
  EXPECT_EQ(pixel(0, 0)[3], 0);    // transparent surround
  EXPECT_EQ(pixel(16, 16)[2], 0xEB);  // the blue star in the middle
  EXPECT_EQ(pixel(16, 16)[3], 0xFF);
  // Both offsets are -9.5: the distance of about 13.4 is inside the disc, but the two square roots
  // add up to about 6.2, well over the star's bound of 3.6.
  EXPECT_EQ(pixel(6, 6)[0], 0xF7);  // the near-white disc between the star's points
}

// The context's version comes from the one version reader, parse_version.
SemVer semver(std::string_view text) { return semver_parts(parse_version(text).value()); }

TEST(AppContext, VersionParsesAndOrders) {
  // An empty asset table is enough, because the build passes the assets on without looking into
  // them.
  auto ctx = build_app_context(AssetTable{});
  ASSERT_TRUE(ctx);
  const SemVer& v = ctx->semver;
  EXPECT_EQ(v.major, 1u);
  EXPECT_EQ(v.minor, 0u);
  EXPECT_EQ(v.patch, 0u);
  ASSERT_EQ(v.pre.size(), 2u);
  EXPECT_EQ(std::get<std::string>(v.pre[0]), "preview");
  // std::get throws if the identifier was kept as text, so this also proves that "13" was read as
  // a number.
  EXPECT_EQ(std::get<std::uint64_t>(v.pre[1]), 13u);
  EXPECT_TRUE(v.build.empty());
  EXPECT_EQ(v, semver("1.0.0-preview.13"));
  EXPECT_LT(compare_semver(v, semver("1.0.0")), 0);
  EXPECT_GT(compare_semver(v, semver("1.0.0-preview.12")), 0);
  // Numeric identifiers compare as numbers, not as texts.
  EXPECT_GT(compare_semver(v, semver("1.0.0-preview.9")), 0);
  // semver_parts does not carry the build part over, so it cannot affect the result.
  EXPECT_EQ(compare_semver(v, semver("1.0.0-preview.13+build.7")), 0);
}

}  // namespace
}  // namespace parvello

/*
 * Tests the deep-link functions without a running application. The launch rule and the
 * mimeapps.list edit are checked as tables of input and expected output, and registration runs
 * against a temporary folder, so the user's real desktop settings stay untouched.
 */
#include "platform/facilities/deep_link.h"

#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "platform/fs/test_dir.h"

namespace parvello::facilities {
namespace {

TEST(DeepLink, LaunchRule) {
  const std::vector<std::string> schemes{"parvello"};
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> link;
  } cases[] = {
      {{"prog", "parvello://auth/callback?code=a&state=b"}, "parvello://auth/callback?code=a&state=b"},
      {{"prog", "PARVELLO://auth/callback"}, "parvello://auth/callback"},
      {{"prog"}, std::nullopt},
      {{"prog", "parvello://auth/callback", "x"}, std::nullopt},
      {{"prog", "x", "parvello://auth/callback"}, std::nullopt},
      {{"prog", "https://example.com/"}, std::nullopt},
      {{"prog", "parvello-shortcut://x"}, std::nullopt},
      {{"prog", "not a url"}, std::nullopt},
      {{"prog", "/home/u/file.html"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    // The label guards against lists too short to have a second argument, which are among the
    // cases.
    EXPECT_EQ(deep_link_from_args(c.args, schemes), c.link) << (c.args.size() > 1 ? c.args[1] : "");
  }
}

TEST(DeepLink, DesktopEntryQuotesTheExecutable) {
  std::string entry = desktop_entry_text("parvello", "/opt/my \"app\"/$bin%/parvello");
  // Behind the C++ escapes, the file text has two backslashes before each inner quote and before
  // the dollar sign, and a doubled percent sign.
  EXPECT_NE(entry.find("Exec=\"/opt/my \\\\\"app\\\\\"/\\\\$bin%%/parvello\" %u\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("MimeType=x-scheme-handler/parvello;\n"), std::string::npos);
}

TEST(DeepLink, DefaultHandlerIsSetWithoutLosingOtherLines) {
  // In order: empty text, the section at the end, an old handler replaced in place, the section in
  // the middle, and no such section, where a blank line goes before the new header.
  struct Case {
    std::string before;
    std::string after;
  } cases[] = {
      {"", "[Default Applications]\nx-scheme-handler/parvello=p.desktop\n"},
      {"[Default Applications]\ntext/html=b.desktop\n",
       "[Default Applications]\ntext/html=b.desktop\nx-scheme-handler/parvello=p.desktop\n"},
      {"[Default Applications]\nx-scheme-handler/parvello=old.desktop\n[Added Associations]\na=b\n",
       "[Default Applications]\nx-scheme-handler/parvello=p.desktop\n[Added Associations]\na=b\n"},
      {"[Added Associations]\na=b\n[Default Applications]\nc=d\n[Removed Associations]\n",
       "[Added Associations]\na=b\n[Default Applications]\nc=d\nx-scheme-handler/parvello=p.desktop\n"
       "[Removed Associations]\n"},
      {"[Added Associations]\na=b\n", "[Added Associations]\na=b\n\n[Default Applications]\nx-scheme-handler/parvello=p.desktop\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(with_default_handler(c.before, "parvello", "p.desktop"), c.after) << c.before;
}

TEST(DeepLink, RegistrationWritesBothFilesAndReportsFailure) {
  fs::testing::TestDir dir;
  DesktopDirs dirs{dir.path() / "share" / "applications", dir.path() / "config"};
  ASSERT_TRUE(register_url_scheme("parvello", "/usr/bin/parvello", dirs));
  // The scheme sits between "parvello-" and "-handler.desktop", so this scheme makes the name
  // repeat itself.
  auto entry = fs::read_file(dirs.applications / "parvello-parvello-handler.desktop");
  ASSERT_TRUE(entry);
  EXPECT_EQ(*entry, desktop_entry_text("parvello", "/usr/bin/parvello"));
  // The file did not exist before, so this also covers a missing list being treated as empty.
  EXPECT_EQ(fs::read_file(dirs.config / "mimeapps.list").value_or(""),
            "[Default Applications]\nx-scheme-handler/parvello=parvello-parvello-handler.desktop\n");
  // A file where the folder should be.
  ASSERT_TRUE(fs::write_file_bytes(dir.path() / "blocked", "x"));
  // No folder can exist below a regular file, so writing the desktop entry fails and registration
  // returns before it reaches mimeapps.list.
  auto failed = register_url_scheme("parvello", "/usr/bin/parvello", {dir.path() / "blocked" / "apps", dirs.config});
  ASSERT_FALSE(failed);
  EXPECT_FALSE(failed.error().empty());
}

}  // namespace
}  // namespace parvello::facilities

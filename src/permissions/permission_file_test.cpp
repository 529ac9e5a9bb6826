/*
 * Pins down the text format of the permission file, what the reader accepts and refuses, and what
 * the loader logs. The first tests work on strings alone. The loader tests write real files to a
 * temporary directory and compare the captured log lines whole, so a changed wording fails them.
 */
#include "src/permissions/permission_file.h"

#include <gtest/gtest.h>

#include "platform/fs/fs.h"
#include "platform/fs/test_dir.h"
#include "platform/log/log.h"

namespace parvello {
namespace {

// Camera stands before notifications because kinds are written in kind order, and the text ends
// without a line break.
constexpr std::string_view kOneSite =
    "{\n"
    "  \"sites\": {\n"
    "    \"http://127.0.0.1:8080\": {\n"
    "      \"camera\": \"block\",\n"
    "      \"notifications\": \"allow\"\n"
    "    }\n"
    "  }\n"
    "}";

TEST(PermissionFile, WritesTheDocumentByteForByte) {
  SiteMap sites;
  // Notifications is inserted before Camera on purpose, to show that insertion order does not
  // reach the file.
  sites["http://127.0.0.1:8080"][PermissionKind::Notifications] = PermissionState::Allow;
  sites["http://127.0.0.1:8080"][PermissionKind::Camera] = PermissionState::Block;
  EXPECT_EQ(serialize_permission_file(sites), kOneSite);
  // An empty map still writes the member, with its braces on one line.
  EXPECT_EQ(serialize_permission_file({}), "{\n  \"sites\": {}\n}");
}

TEST(PermissionFile, ReadsWhatItWritesAndKeepsWhatAFileHolds) {
  auto sites = deserialize_permission_file(kOneSite);
  ASSERT_TRUE(sites) << sites.error().to_string();
  // Writing the parsed map again must give the same text, so a load followed by a save leaves such
  // a file unchanged.
  EXPECT_EQ(serialize_permission_file(*sites), kOneSite);

  // Keys verbatim, ask entries and Unknown kept, later duplicates win,
  // other members skipped, whitespace of all four kinds around the value.
  auto odd = deserialize_permission_file(
      " \t\r\n{\"version\":[1,{\"x\":null}],\"sites\":{\"HTTPS://A.test:443\":{\"unknown\":\"ask\",\"midi\":\"allow\","
      "\"midi\":\"block\"},\"https://b.test\":{},\"https://b.test\":{\"camera\":\"allow\"}}}\r\n\t ");
  ASSERT_TRUE(odd) << odd.error().to_string();
  SiteMap expected;
  // The upper-case scheme and the port stay as written, since the reader does not normalise keys.
  // Midi was given twice, allow then block, and the later one stands.
  expected["HTTPS://A.test:443"] = {{PermissionKind::Midi, PermissionState::Block},
                                    {PermissionKind::Unknown, PermissionState::Ask}};
  // The first entry for this origin was empty, and the second replaces it.
  expected["https://b.test"] = {{PermissionKind::Camera, PermissionState::Allow}};
  EXPECT_EQ(*odd, expected);

  // A document without the member is accepted and means no decisions, unlike the wrongly shaped
  // ones refused in the next test.
  auto bare = deserialize_permission_file("{}");
  ASSERT_TRUE(bare);
  EXPECT_TRUE(bare->empty());
}

// One bad part rejects the document as a whole, so no partial map comes back. Names are
// case-sensitive, and a byte order mark, trailing text or a form feed is refused. A repeated
// top-level member is an error, although a repeated origin or kind inside it is not.
TEST(PermissionFile, RefusesWholeDocuments) {
  // Each pair holds a document and a part of the expected error. An empty second text is found in
  // any message, so those rows check the refusal alone.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"sites":{"https://a.test":{"Camera":"allow"}}})", "unknown variant `Camera`, expected one of `camera`"},
      {R"({"sites":{"https://a.test":{"camera":"Allow"}}})",
       "unknown variant `Allow`, expected one of `ask`, `allow`, `block`"},
      {"\xEF\xBB\xBF{\"sites\":{}}", ""},
      {R"({"sites":{}} x)", ""},
      {R"({"sites":{},"sites":{}})", "duplicate field `sites`"},
      {R"([{"https://a.test":{}}])", "expected struct PermissionFile"},
      {R"("sites")", "expected struct PermissionFile"},
      {R"({"sites":[]})", ""},
      {"{\"sites\":{}}\f", ""},
  };
  for (const auto& [text, message] : cases) {
    auto sites = deserialize_permission_file(text);
    ASSERT_FALSE(sites) << text;
    EXPECT_NE(sites.error().to_string().find(message), std::string::npos) << text << " -> " << sites.error().to_string();
  }
}

class LoaderTest : public ::testing::Test {
 protected:
  fs::testing::TestDir dir;
  // The assertion leaves only this helper when it fails, and the calling test carries on with the
  // failure recorded.
  void put(std::string_view bytes) { ASSERT_TRUE(fs::write_file_bytes(dir / "permissions.json", bytes)); }
};

// Runs through the file's states in order in one directory, each put overwriting the file before
// it.
TEST_F(LoaderTest, LinesForLoadedMissingAndRejectedFiles) {
  {
    // No file has been written yet, so this is the missing-file case: no decisions, and not
    // damaged. Each block opens its own capture, so it sees only the lines of its own load.
    log::LogCapture capture;
    auto loaded = load_site_permissions(dir.path());
    EXPECT_TRUE(loaded.sites.empty());
    EXPECT_FALSE(loaded.damaged);
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"[PERMISSION] loaded 0 site(s) from the permission store"});
  }
  put(kOneSite);
  {
    log::LogCapture capture;
    auto loaded = load_site_permissions(dir.path());
    EXPECT_EQ(loaded.sites.size(), 1u);
    EXPECT_FALSE(loaded.damaged);
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"[PERMISSION] loaded 1 site(s) from the permission store"});
  }
  // The capital C makes the kind name unknown, which rejects the file.
  put(R"({"sites":{"https://a.test":{"Camera":"allow"}}})");
  {
    log::LogCapture capture;
    auto loaded = load_site_permissions(dir.path());
    EXPECT_TRUE(loaded.sites.empty());
    EXPECT_TRUE(loaded.damaged);
    const auto path = (dir / "permissions.json").string();
    // The rejected file gives two lines, the reason first and then the count of zero. Column 36 is
    // the closing quote of \"Camera\": the name with its quotes takes columns 29 to 36.
    EXPECT_EQ(capture.lines(),
              (std::vector<std::string>{
                  "[PERMISSION] " + path +
                      " could not be parsed (unknown variant `Camera`, expected one of `camera`, `microphone`, "
                      "`geolocation`, `notifications`, `clipboard_read`, `local_fonts`, `other_sensors`, `midi`, "
                      "`autoplay`, `window_management`, `file_read_write`, `automatic_downloads`, "
                      "`durable_storage`, `unknown` at line 1 column 36); every decision is back to Ask",
                  "[PERMISSION] loaded 0 site(s) from the permission store"}));
  }
  // Not UTF-8: no line of its own, and the file is kept aside at the next save.
  put("{\"sites\":{},\"x\":\"\xff\"}");
  {
    log::LogCapture capture;
    auto loaded = load_site_permissions(dir.path());
    // With no parse line logged, this flag is what tells the case apart from a missing file.
    EXPECT_TRUE(loaded.damaged);
    EXPECT_EQ(capture.lines(), std::vector<std::string>{"[PERMISSION] loaded 0 site(s) from the permission store"});
  }
}

}  // namespace
}  // namespace parvello

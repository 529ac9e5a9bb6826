/*
 * Pins how a manifest body is read: the defaults of absent fields, the object and array forms, the
 * exact error texts, and what happens to repeated keys and skipped values. Most tests wrap one
 * release text with with_release, read the body, and look at the result through only_release.
 * Nearly all go through read_manifest_text; the last test uses read_manifest_bytes, because its
 * bodies are not valid UTF-8.
 */
#include "src/update/manifest.h"

#include <gtest/gtest.h>

#include <string>

namespace parvello {
namespace {

// One platform "p" with one branch "b" holding the given release text.
std::string with_release(const std::string& release) {
  // The text is pasted in unchecked, so a test can pass an array, null or a faulty release. The
  // tail closes the list and then five objects: branch, branches, platform, platforms and the
  // root.
  return R"({"platforms":{"p":{"branches":{"b":{"releases":[)" + release + "]}}}}}";
}

// Returns a reference into `m`, which must outlive it and not be reassigned while it is in use.
// at() throws when a level is absent, which fails the test.
const Release& only_release(const ReleaseManifest& m) { return m.platforms.at("p").branches.at("b").releases.at(0); }

TEST(Manifest, EmptyFormsReadAsNoPlatforms) {
  // An array may stop before an optional field, so "[]" leaves platforms at its default, while
  // "[{}]" gives an empty map as its first value.
  for (const char* body : {"{}", "[]", R"({"platforms":{}})", "[{}]", " {}\n"}) {
    auto m = read_manifest_text(body);
    ASSERT_TRUE(m) << body << ": " << m.error();
    EXPECT_TRUE(m->platforms.empty()) << body;
  }
  auto m = read_manifest_text(R"({"platforms":{"p":{}, "q":{"branches":{"b":{}}}}})");
  ASSERT_TRUE(m) << m.error();
  EXPECT_TRUE(m->platforms.at("p").branches.empty());
  EXPECT_TRUE(m->platforms.at("q").branches.at("b").releases.empty());
}

TEST(Manifest, ReleaseDefaultsAndFullForm) {
  auto m = read_manifest_text(with_release(R"({"version":"1.2.0"})"));
  ASSERT_TRUE(m) << m.error();
  const Release& r = only_release(*m);
  EXPECT_EQ(serialize_version(r.version), "1.2.0");
  EXPECT_FALSE(r.notes);
  EXPECT_FALSE(r.released);
  EXPECT_FALSE(r.revoked);
  EXPECT_FALSE(r.reboot);
  EXPECT_EQ(r.rollout, 100);
  EXPECT_FALSE(r.min_from);
  EXPECT_TRUE(r.files.empty());

  m = read_manifest_text(with_release(
      R"({"version":"v2.0.0","notes":"n","released":null,"revoked":true,"reboot":true,"rollout":255,"min_from":"1.1.0",)"
      R"("files":[{"path":"a.bin","type":"full","sha256":" AB ","sig":" ","size":null,"from":"1.0.0","Version":[1]}]})"));
  ASSERT_TRUE(m) << m.error();
  // Takes a new reference, because the assignment to `m` replaced the manifest that `r` refers
  // into.
  const Release& full = only_release(*m);
  // The leading "v" is accepted on reading and is not written back.
  EXPECT_EQ(serialize_version(full.version), "2.0.0");
  EXPECT_EQ(full.notes, "n");
  EXPECT_FALSE(full.released);
  EXPECT_TRUE(full.revoked && full.reboot);
  // The reader limits rollout only by its 8-bit type, so values above 100 get through and users of
  // the field must expect them.
  EXPECT_EQ(full.rollout, 255);
  EXPECT_EQ(serialize_version(*full.min_from), "1.1.0");
  ASSERT_EQ(full.files.size(), 1u);
  EXPECT_EQ(full.files[0].sha256, " AB ");  // kept as written
  EXPECT_EQ(full.files[0].sig, " ");
  EXPECT_FALSE(full.files[0].size);
  // The key "Version" in this file entry matches no field, since names compare with case, and its
  // array value is skipped.
  EXPECT_EQ(full.files[0].from, "1.0.0");
}

TEST(Manifest, ArrayForms) {
  // Values fill the fields in declaration order, so 10 lands in rollout, the sixth. min_from and
  // files are past the end and keep their defaults.
  auto m = read_manifest_text(with_release(R"(["1.2.0", null, null, false, false, 10])"));
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(serialize_version(only_release(*m).version), "1.2.0");
  EXPECT_EQ(only_release(*m).rollout, 10);
  EXPECT_FALSE(only_release(*m).min_from);
  EXPECT_TRUE(only_release(*m).files.empty());

  // Records are arrays at every level here, while the two maps stay objects. In [[["1.0.0"]]] the
  // brackets are, from outside in, the branch, its list of releases and one release.
  m = read_manifest_text(R"([{"p":[{"b":[[["1.0.0"]]]}]}])");
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(serialize_version(only_release(*m).version), "1.0.0");
}

TEST(Manifest, RefusedBodiesNameTheirCause) {
  struct Case {
    std::string body;
    std::string message;  // before " at line L column C"
  };
  // The number cases sit at the edges of the type: 256 is one past u8, and 1e2 is refused as
  // floating point although its value is whole. Null is refused for rollout and revoked, which are
  // plain fields with defaults, but is accepted for optional ones such as notes.
  const Case cases[] = {
      {with_release("{}"), "missing field `version`"},
      {with_release(R"({"Version":"1.0.0"})"), "missing field `version`"},
      {with_release(R"({"version":"1.0.0","notes":"a","notes":"b"})"), "duplicate field `notes`"},
      {with_release(R"({"version":"1.0.0","rollout":256})"), "invalid value: integer `256`, expected u8"},
      {with_release(R"({"version":"1.0.0","rollout":-1})"), "invalid value: integer `-1`, expected u8"},
      {with_release(R"({"version":"1.0.0","rollout":50.5})"), "invalid type: floating point `50.5`, expected u8"},
      {with_release(R"({"version":"1.0.0","rollout":1e2})"), "invalid type: floating point `100.0`, expected u8"},
      {with_release(R"({"version":"1.0.0","rollout":null})"), "invalid type: null, expected u8"},
      {with_release(R"({"version":"1.0.0","revoked":null})"), "invalid type: null, expected a boolean"},
      {with_release(R"({"version":"1.0.0","min_from":"latest"})"), "`latest` is not a version this browser understands"},
      {with_release(R"({"version":1})"), "invalid type: integer `1`, expected a string"},
      {with_release("[]"), "invalid length 0, expected struct Release with 8 elements"},
      {with_release(R"(["1.0.0",null,null,false,false,100,null,[],1])"), "trailing characters"},
      {with_release(R"({"version":"1.0.0","files":[["a","full"]]})"),
       "invalid length 2, expected struct ReleaseFile with 7 elements"},
      {with_release(R"({"version":"1.0.0","files":[{"type":"full"}]})"), "missing field `path`"},
      {with_release(R"({"version":"1.0.0","files":[{"path":"a","type":"full","sha256":"","sig":"","size":-1}]})"),
       "invalid value: integer `-1`, expected u64"},
      {with_release("null"), "invalid type: null, expected struct Release"},
      {R"({"platforms":null})", "invalid type: null, expected a map"},
      {R"({"platforms":{"p":{"branches":{"b":{"releases":{}}}}}})", "invalid type: map, expected a sequence"},
      {R"({"platforms":{}} x)", "trailing characters"},
      {"\xEF\xBB\xBF{}", "expected value"},
  };
  for (const auto& c : cases) {
    auto m = read_manifest_text(c.body);
    ASSERT_FALSE(m) << c.body;
    // Compares only the start of the message, so these cases do not fix the position; the check
    // after the loop does.
    EXPECT_TRUE(m.error().starts_with(c.message + " at line ")) << c.body << "\n  got: " << m.error();
  }
  // A release of another platform fails the whole document, at its place.
  auto m = read_manifest_text("{\"platforms\":{\"other\":{\"branches\":{\"b\":{\"releases\":[\n  {\"notes\":\"x\"}]}}}}}");
  ASSERT_FALSE(m);
  // Column 15 of the second line is the closing brace of the release, the point where the reader
  // knows that no version came.
  EXPECT_EQ(m.error(), "missing field `version` at line 2 column 15");
}

TEST(Manifest, LaterMapKeyWinsAndLineBreakAfterIsAccepted) {
  auto m = read_manifest_text(
      R"({"platforms":{"p":{"branches":{"b":{"releases":[{"version":"1.0.0"}]}}},"p":{"branches":{"b":{"releases":[{"version":"2.0.0"}]}}}}})"
      "\n");
  ASSERT_TRUE(m) << m.error();
  // The second "p" replaces the first as a whole: were the two merged, release 0 could still be
  // 1.0.0. Repeated names in a record are refused instead, as with `notes` above.
  EXPECT_EQ(serialize_version(only_release(*m).version), "2.0.0");
}

TEST(Manifest, SkippedValuesHaveNoDepthLimit) {
  // A thousand nested arrays under a key that no field claims, so the reader has to pass over them
  // without storing anything.
  const std::string deep = std::string(1000, '[') + std::string(1000, ']');
  auto m = read_manifest_text(with_release(R"({"version":"1.0.0","extra":)" + deep + "}"));
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(serialize_version(only_release(*m).version), "1.0.0");
}

TEST(Manifest, BadByteInSkippedStringPassesTheByteReaderOnly) {
  // The byte 0xFF occurs nowhere in valid UTF-8. Here it sits in an unclaimed key's value, which
  // is skipped and not decoded; below it sits in notes, which is read.
  const std::string body = with_release("{\"version\":\"1.0.0\",\"extra\":\"a\xff\"}");
  auto bytes = read_manifest_bytes(body);
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(serialize_version(only_release(*bytes).version), "1.0.0");
  // Read strings must be UTF-8 for both.
  auto bad = read_manifest_bytes(with_release("{\"version\":\"1.0.0\",\"notes\":\"a\xff\"}"));
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("invalid unicode code point at line ")) << bad.error();
}

}  // namespace
}  // namespace parvello

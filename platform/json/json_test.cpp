/*
 * Checks the JSON reader, the compact and pretty writers, the UTF-8 check and the TypeScript type
 * generator, mostly by comparing whole texts. Reading tests turn text into records or generic
 * values and look at the fields or at the exact error with its position. Writing tests compare the
 * output byte for byte, and several read it back to show that nothing was lost. The generator
 * tests ask for types first and then look at what the generator gathered, so the order of calls
 * inside them matters. No test depends on another having run.
 */
#include "platform/json/json.h"

#include "platform/json/test_records.h"
#include "platform/json/typescript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace json = parvello::json;

using namespace parvello::json::testing;

namespace {

// Gives the full error text, or "(accepted)" when the read succeeds, so a document that should
// have been refused shows up as a plain text mismatch. Its signature does not depend on T, which
// lets each instance be stored as a function pointer in ErrorCase.
template <class T>
std::string error_of(std::string_view text) {
  auto r = json::read<T>(text);
  if (r) return "(accepted)";
  return r.error().to_string();
}

// --- The failure texts and their positions, one table.

struct ErrorCase {
  const char* what;
  // Chooses the type to read as, so rows for different records share one table.
  std::string (*read)(std::string_view);
  std::string text;
  // Message and position together. Columns count from 1; column 0 means nothing on that line had
  // been consumed yet.
  std::string expected;
};

// A valid Release whose unknown member holds arrays 1000 deep, far beyond the depth at which a
// generic value is refused.
const std::string kNested = "{\"version\":\"1.2.0\",\"x\":" + std::string(1000, '[') + std::string(1000, ']') + "}";

// A failed comparison of values shows their JSON, not their bytes.
TEST(JsonValue, PrintsAsItsJsonInTestMessages) {
  const json::Value value(json::Object{{"url", "https://a.test/"}, {"tabs", json::Array{1u, json::Value()}}});
  EXPECT_EQ(::testing::PrintToString(value), R"({"url":"https://a.test/","tabs":[1,null]})");
  EXPECT_EQ(::testing::PrintToString(json::Object{{"a", true}}), R"({"a":true})");
  EXPECT_EQ(::testing::PrintToString(json::Value("x\"y")), R"("x\"y")");
}

// The kind of error for a number depends on how it was read. 9223372036854775808 fits u64, so for
// i64 it is an integer of invalid value; 18446744073709551616 is 2^64, fits no integer and is
// refused as a floating point type. In the same way 3.0 and 1e2 are refused for u8 although their
// values are whole.
TEST(JsonErrors, TextsAndPositions) {
  // A refused number or string is reported at its last character: in the rollout 256 row the
  // digits fill columns 30 to 32, so the column is 32. White space read after it moves the
  // position on, as in the duplicate key row with two spaces, 40 instead of 38. A missing field is
  // reported at the closing brace. An array or object of the wrong kind is refused before its
  // bracket is consumed, hence column 12 for `releases` and column 0 for a payload given as an
  // array.
  const ErrorCase cases[] = {
      // Release records.
      {"release without version", error_of<ReleaseManifest>,
       R"({"platforms":{"linux-x86_64":{"branches":{"stable":{"releases":[{"notes":"n"}]}}}}})",
       "missing field `version` at line 1 column 77"},
      {"capital key is skipped", error_of<Release>, R"({"Version":"1.2.0"})",
       "missing field `version` at line 1 column 19"},
      {"file missing several", error_of<ReleaseFile>, R"({"sig":"s","type":"full"})",
       "missing field `path` at line 1 column 25"},
      {"notes twice", error_of<Release>, R"({"version":"1.2.0","notes":"a","notes":"b"})",
       "duplicate field `notes` at line 1 column 38"},
      {"duplicate before white space", error_of<Release>, R"({"version":"1.2.0","notes":"a","notes"  : "b"})",
       "duplicate field `notes` at line 1 column 40"},
      {"rollout 256", error_of<Release>, R"({"version":"1.2.0","rollout":256})",
       "invalid value: integer `256`, expected u8 at line 1 column 32"},
      {"rollout -1", error_of<Release>, R"({"version":"1.2.0","rollout":-1})",
       "invalid value: integer `-1`, expected u8 at line 1 column 31"},
      {"rollout 50.5", error_of<Release>, R"({"version":"1.2.0","rollout":50.5})",
       "invalid type: floating point `50.5`, expected u8 at line 1 column 33"},
      {"rollout 1e2", error_of<Release>, R"({"version":"1.2.0","rollout":1e2})",
       "invalid type: floating point `100.0`, expected u8 at line 1 column 32"},
      {"rollout 3.0", error_of<Release>, R"({"version":"1.2.0","rollout":3.0})",
       "invalid type: floating point `3.0`, expected u8 at line 1 column 32"},
      {"revoked null", error_of<Release>, R"({"version":"1.2.0","revoked":null})",
       "invalid type: null, expected a boolean at line 1 column 33"},
      {"min_from latest", error_of<Release>, R"({"version":"1.2.0","min_from":"latest"})",
       "`latest` is not a version this browser understands at line 1 column 39"},
      {"latest before more members", error_of<Release>, R"({"version":"latest" ,"notes":"n"})",
       "`latest` is not a version this browser understands at line 1 column 20"},
      {"version as a number", error_of<Release>, R"({"version":1})",
       "invalid type: integer `1`, expected a string at line 1 column 12"},
      {"size -1", error_of<ReleaseFile>, R"({"path":"p","type":"full","sha256":"h","sig":"s","size":-1})",
       "invalid value: integer `-1`, expected u64 at line 1 column 58"},
      {"size past u64", error_of<ReleaseFile>,
       R"({"path":"p","type":"full","sha256":"h","sig":"s","size":18446744073709551616})",
       "invalid type: floating point `18446744073709552000.0`, expected u64 at line 1 column 76"},
      {"empty release array", error_of<Release>, "[]",
       "invalid length 0, expected struct Release with 8 elements at line 1 column 2"},
      {"nine release elements", error_of<Release>, R"(["1.2.0",null,null,false,false,10,null,[],1])",
       "trailing characters at line 1 column 43"},
      {"two file elements", error_of<ReleaseFile>, R"(["a","full"])",
       "invalid length 2, expected struct ReleaseFile with 7 elements at line 1 column 12"},
      {"array element refused", error_of<Release>, R"(["latest", null])",
       "`latest` is not a version this browser understands at line 1 column 11"},
      {"platforms null", error_of<ReleaseManifest>, R"({"platforms":null})",
       "invalid type: null, expected a map at line 1 column 17"},
      {"releases as object", error_of<Branch>, R"({"releases":{}})",
       "invalid type: map, expected a sequence at line 1 column 12"},
      {"release as string", error_of<Branch>, R"({"releases":["x"]})",
       "invalid type: string \"x\", expected struct Release at line 1 column 16"},
      {"manifest null", error_of<ReleaseManifest>, "null",
       "invalid type: null, expected struct ReleaseManifest at line 1 column 4"},
      {"text after the document", error_of<ReleaseManifest>, "{} x", "trailing characters at line 1 column 4"},
      {"byte-order mark", error_of<ReleaseManifest>, "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"bad UTF-8 in a read string", error_of<Release>, "{\"version\":\"1.2.0\",\"notes\":\"a\xFF\"}",
       "invalid unicode code point at line 1 column 31"},
      {"position on a later line", error_of<Release>, "{\n  \"version\": \"1.2.0\",\n  \"rollout\": 300\n}",
       "invalid value: integer `300`, expected u8 at line 3 column 16"},
      {"empty body", error_of<ReleaseManifest>, "", "EOF while parsing a value at line 1 column 0"},
      {"white space only", error_of<ReleaseManifest>, " \n ", "EOF while parsing a value at line 2 column 1"},
      // Run record and settings.
      {"outcome in capitals", error_of<RunFile>, R"({"outcome":"Clean"})",
       "unknown variant `Clean`, expected one of `clean`, `unclean`, `unknown` at line 1 column 18"},
      {"outcome missing", error_of<RunFile>, R"({"version":null})", "missing field `outcome` at line 1 column 16"},
      {"search engine in capitals", error_of<Settings>, "{\n  \"search_engine\": \"Google\"\n}",
       "unknown variant `Google`, expected one of `google`, `duckDuckGo`, `bing`, `brave` at line 2 column 27"},
      {"search engine as number", error_of<Settings>, R"({"search_engine":1})", "expected value at line 1 column 18"},
      {"zoom null", error_of<Settings>, R"({"default_zoom":null})",
       "invalid type: null, expected f64 at line 1 column 20"},
      // History.
      {"negative time", error_of<HistoryFile>, R"({"entries":[{"url":"u","title":"t","visited_at":-5}]})",
       "invalid value: integer `-5`, expected u64 at line 1 column 50"},
      {"fractional time", error_of<HistoryFile>, R"({"entries":[{"url":"u","title":"t","visited_at":1.5}]})",
       "invalid type: floating point `1.5`, expected u64 at line 1 column 51"},
      {"entries missing", error_of<HistoryFile>, R"({"entry":[]})", "missing field `entries` at line 1 column 12"},
      {"entry lacking visited_at", error_of<HistoryFile>, R"({"entries":[{"url":"u","title":"t"}]})",
       "missing field `visited_at` at line 1 column 35"},
      // Item payload: no array form, null refused.
      {"payload array", error_of<ItemPayload>, "[]",
       "invalid type: sequence, expected struct ItemPayload at line 1 column 0"},
      {"payload string", error_of<ItemPayload>, R"("x")",
       "invalid type: string \"x\", expected struct ItemPayload at line 1 column 3"},
      {"payload title twice", error_of<ItemPayload>, R"({"title":"a","title":"b"})",
       "duplicate field `title` at line 1 column 20"},
      {"payload urls null", error_of<ItemPayload>, R"({"urls":null})",
       "invalid type: null, expected a sequence at line 1 column 12"},
      {"payload url number", error_of<ItemPayload>, R"({"urls":[1]})",
       "invalid type: integer `1`, expected a string at line 1 column 10"},
      {"payload empty", error_of<ItemPayload>, "  ", "EOF while parsing a value at line 1 column 2"},
      // Syntax.
      {"trailing comma in object", error_of<json::Value>, R"({"a":1,})", "trailing comma at line 1 column 8"},
      {"trailing comma in array", error_of<json::Value>, "[1,]", "trailing comma at line 1 column 4"},
      {"missing comma", error_of<json::Value>, "[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"missing colon", error_of<json::Value>, R"({"a" 1})", "expected `:` at line 1 column 6"},
      {"key not a string", error_of<json::Value>, "{1:2}", "key must be a string at line 1 column 2"},
      {"unterminated string", error_of<json::Value>, R"("abc)", "EOF while parsing a string at line 1 column 4"},
      {"unterminated array", error_of<json::Value>, "[1", "EOF while parsing a list at line 1 column 2"},
      {"unterminated object", error_of<json::Value>, R"({"a":1)", "EOF while parsing an object at line 1 column 6"},
      {"bad literal", error_of<json::Value>, "nul", "EOF while parsing a value at line 1 column 3"},
      {"wrong literal", error_of<json::Value>, "tru e", "expected ident at line 1 column 4"},
      {"leading zero", error_of<json::Value>, "01", "invalid number at line 1 column 2"},
      {"bare minus", error_of<json::Value>, "-x", "invalid number at line 1 column 2"},
      {"fraction without digits", error_of<json::Value>, "1.x", "invalid number at line 1 column 3"},
      {"exponent without digits", error_of<json::Value>, "1ex", "invalid number at line 1 column 3"},
      {"float too large", error_of<json::Value>, "1e400", "number out of range at line 1 column 5"},
      {"bad escape", error_of<json::Value>, R"("\x")", "invalid escape at line 1 column 3"},
      {"bad hex escape", error_of<json::Value>, R"("\u12G4")", "invalid escape at line 1 column 7"},
      {"lone trailing surrogate", error_of<json::Value>, R"("\uDC00")", "lone leading surrogate in hex escape at line 1 column 7"},
      {"surrogate without pair", error_of<json::Value>, R"("\uD800x")", "unexpected end of hex escape at line 1 column 8"},
      {"control character", error_of<json::Value>, "\"a\tb\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"unexpected character", error_of<json::Value>, "@", "expected value at line 1 column 1"},
      {"skipped value malformed", error_of<Release>, R"({"version":"1.2.0","x":[1,]})",
       "expected value at line 1 column 27"},
      {"u64 from -0", error_of<std::uint64_t>, "-0", "invalid type: floating point `-0.0`, expected u64 at line 1 column 2"},
      {"i64 too small", error_of<std::int64_t>, "-9223372036854775809",
       "invalid type: floating point `-9223372036854776000.0`, expected i64 at line 1 column 20"},
      {"i64 too large", error_of<std::int64_t>, "9223372036854775808",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19"},
      {"u32 too large", error_of<std::uint32_t>, "4294967296",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 10"},
      {"string quoted with escapes", error_of<std::uint64_t>, R"("a\"b\n")",
       R"(invalid type: string "a\"b\n", expected u64 at line 1 column 8)"},
  };
  // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
  for (const auto& c : cases) {
    EXPECT_EQ(c.read(c.text), c.expected) << c.what;
  }
}

// The limit lies between 127 and 128 levels. The error points at column 128, the bracket that
// would open the level too many, so the closing brackets are not reached.
TEST(JsonErrors, RecursionLimit) {
  EXPECT_EQ(error_of<json::Value>(std::string(127, '[') + std::string(127, ']')), "(accepted)");
  EXPECT_EQ(error_of<json::Value>(std::string(128, '[') + std::string(128, ']')),
            "recursion limit exceeded at line 1 column 128");
  // A skipped value has no depth limit.
  EXPECT_TRUE(json::read<Release>(kNested).has_value());
}

// from_value works on a value already in memory, so its messages have no "at line" part. The
// string "5" is not turned into a number, and -1 is refused for an unsigned target, while a
// fitting 7 converts.
TEST(JsonErrors, ValuesFromCommandArgumentsCarryNoPosition) {
  auto r = json::from_value<std::uint64_t>(json::Value("5"));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "invalid type: string \"5\", expected u64");
  auto n = json::from_value<std::uint32_t>(json::Value(-1));
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().to_string(), "invalid value: integer `-1`, expected u32");
  EXPECT_EQ(json::from_value<std::uint64_t>(json::Value(7)).value(), 7u);
}

TEST(JsonUtf8, WholeBodyCheck) {
  struct Case {
    std::string bytes;
    // Empty when the bytes are expected to pass.
    std::string expected;
  };
  // The index is where the faulty sequence starts, and the length counts the bytes that could
  // still have begun a character. In E2 82 followed by x the first two fit, so the length is 2. C0
  // and F5 can start nothing, and E0 80, ED A0 and F4 90 fail at the second byte (overlong,
  // surrogate, above U+10FFFF), so these give 1. Input that ends inside a sequence is called
  // incomplete instead.
  const Case cases[] = {
      {"plain", ""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", ""},
      {"ab\xFF", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"a\xC0\x80", "invalid utf-8 sequence of 1 bytes from index 1"},
      {"a\xE0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 1"},
      {"a\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 1"},
      {"a\xE2\x82x", "invalid utf-8 sequence of 2 bytes from index 1"},
      {"a\xF0\x9F\x98x", "invalid utf-8 sequence of 3 bytes from index 1"},
      {"a\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 1"},
      {"a\xF5", "invalid utf-8 sequence of 1 bytes from index 1"},
      {"a\xE2\x82", "incomplete utf-8 byte sequence from index 1"},
      {"abcdefghij\xF0", "incomplete utf-8 byte sequence from index 10"},
  };
  for (const auto& c : cases) {
    auto r = json::validate_utf8(c.bytes);
    EXPECT_EQ(r ? std::string() : r.error().to_string(), c.expected) << c.bytes;
  }
}

// Reading a record does not check the text inside members it skips, so a caller that needs the
// whole body to be UTF-8 has to call validate_utf8 as well.
TEST(JsonUtf8, SkippedStringsAreNotChecked) {
  const std::string body = "{\"platforms\":{},\"note\":\"bad \xFF byte\"}";
  // This index counts bytes from 0. The parse error further down gives column 35 instead, because
  // it counts from 1 and is raised at the string's closing quote, six bytes after the bad one.
  EXPECT_EQ(json::validate_utf8(body).error().message, "invalid utf-8 sequence of 1 bytes from index 28");
  EXPECT_TRUE(json::read<ReleaseManifest>(body).has_value());
  // A generic value reads every string, so it refuses the byte.
  EXPECT_EQ(json::parse(body).error().to_string(), "invalid unicode code point at line 1 column 35");
}

// --- Reading records.

TEST(JsonRecords, ManifestForms) {
  // A repeated key replaces the earlier value whole and does not merge with it, so "stable"
  // disappears. `[[]]` is a branch in array form whose first element, the releases, is empty, and
  // the platform under the empty key is an array with no elements.
  auto m = json::read<ReleaseManifest>(R"({"platforms":{"linux-x86_64":{"branches":{"stable":{"releases":[
      {"version":"1.2.0","notes":null,"rollout":0,"files":[{"path":"p","type":"full","sha256":"h","sig":" ","size":null}]},
      ["1.3.0",null,null,false,false,10],
      ["1.4.0"]
    ]}}},"linux-x86_64":{"branches":{"preview":[[]]}},"": []}})");
  ASSERT_TRUE(m) << m.error().to_string();
  ASSERT_EQ(m->platforms.size(), 2u);
  EXPECT_EQ(m->platforms.count(""), 1u);
  // The later of two equal keys counts.
  const Platform& p = m->platforms.at("linux-x86_64");
  ASSERT_EQ(p.branches.count("preview"), 1u);
  EXPECT_EQ(p.branches.count("stable"), 0u);
  EXPECT_TRUE(p.branches.at("preview").releases.empty());

  // The same three releases, now under a key that occurs once, so that they survive to be looked
  // at.
  auto m2 = json::read<ReleaseManifest>(R"({"platforms":{"x":{"branches":{"stable":{"releases":[
      {"version":"1.2.0","notes":null,"rollout":0,"files":[{"path":"p","type":"full","sha256":"h","sig":" ","size":null}]},
      ["1.3.0",null,null,false,false,10],
      ["1.4.0"]]}}}}} )");
  ASSERT_TRUE(m2) << m2.error().to_string();
  const auto& rel = m2->platforms.at("x").branches.at("stable").releases;
  ASSERT_EQ(rel.size(), 3u);
  // An explicit 0 must not be confused with an absent rollout, which reads as 100 in the third
  // release.
  EXPECT_EQ(rel[0].rollout, 0);
  EXPECT_FALSE(rel[0].notes);
  ASSERT_EQ(rel[0].files.size(), 1u);
  // A single space is kept as it stands, neither trimmed nor treated as missing.
  EXPECT_EQ(rel[0].files[0].sig, " ");
  EXPECT_FALSE(rel[0].files[0].size);
  EXPECT_EQ(rel[1].version.text, "1.3.0");
  // In the array form the position selects the field: the sixth element is the rollout. Elements
  // left off the end take their defaults, as in `["1.4.0"]`.
  EXPECT_EQ(rel[1].rollout, 10);
  EXPECT_FALSE(rel[1].min_from);
  EXPECT_EQ(rel[2].version.text, "1.4.0");
  EXPECT_EQ(rel[2].rollout, 100);
  EXPECT_FALSE(rel[2].revoked);

  // A manifest with no platforms can be written in several ways; in `[{}]` the first element is
  // the empty platforms map. White space around the document is allowed.
  for (const char* empty : {"{}", "[]", R"({"platforms":{}})", "[{}]", " {}\n"}) {
    auto e = json::read<ReleaseManifest>(empty);
    ASSERT_TRUE(e) << empty;
    EXPECT_TRUE(e->platforms.empty());
  }
  // 255 and 18446744073709551615 are the largest u8 and u64. One more of either is refused in the
  // error table.
  auto edge = json::read<Release>(R"({"version":"1.2.0","rollout":255,"files":[{"path":"p","type":"full","sha256":"h","sig":"s","size":18446744073709551615}]})");
  ASSERT_TRUE(edge);
  EXPECT_EQ(edge->rollout, 255);
  EXPECT_EQ(edge->files[0].size, std::numeric_limits<std::uint64_t>::max());
}

TEST(JsonRecords, UnknownMembersAreSkippedWhole) {
  // The skipped string contains an escaped quote followed by a brace. A skipper that ignored the
  // backslash would end the string there, take the brace as the end of an object and lose its
  // place before `outcome`.
  auto r = json::read<RunFile>(
      R"({"extra":{"a":[1,{"b":"\u00e9\"}"}],"c":-1.5e-3},"outcome":"unclean","more":[true,false,null,"x"]})");
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(r->outcome, RunOutcome::Unclean);
  EXPECT_FALSE(r->version);
  EXPECT_FALSE(r->started_version);
}

TEST(JsonRecords, HistoryDefaultsAndRoundTrip) {
  auto h = json::read<HistoryFile>(R"({"entries":[{"url":"https://a/","title":"","visited_at":5}]})");
  ASSERT_TRUE(h);
  ASSERT_EQ(h->entries.size(), 1u);
  // Members absent from the text take defaults: 0 for the ids, an empty optional for the
  // predecessor, an empty string for the tab.
  EXPECT_EQ(h->entries[0].visit_id, 0u);
  EXPECT_FALSE(h->entries[0].predecessor_id);
  EXPECT_EQ(h->entries[0].tab_id, "");
  h->entries[0].predecessor_id = 3;
  // The writer puts out fields that hold their defaults too, so the result has more members than
  // the text that was read.
  EXPECT_EQ(json::write(*h),
            R"({"entries":[{"url":"https://a/","title":"","visited_at":5,"visit_id":0,"journey_id":0,"predecessor_id":3,"window_id":"","tab_id":""}]})");
  auto back = json::read<HistoryFile>(json::write(*h));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->entries, h->entries);
}

TEST(JsonRecords, RunRecordWrittenCompact) {
  // The empty optional in the middle must be written as null; it is not left out.
  RunFile f{RunOutcome::Unclean, std::nullopt, "1.0.0-preview.13"};
  EXPECT_EQ(json::write(f), R"({"outcome":"unclean","version":null,"started_version":"1.0.0-preview.13"})");
}

// The name given to json::record is the one error messages show, here "PermissionFile" and not the
// C++ name. The nested map uses the enum as key and as value, so both go through the enum's texts.
struct ObjectOnly {
  std::map<std::string, std::map<RunOutcome, RunOutcome>> sites;
  static constexpr auto json_record() {
    return json::record<ObjectOnly>("PermissionFile", json::field("sites", &ObjectOnly::sites)).objects_only();
  }
};

TEST(JsonRecords, ObjectsOnlyRefusesTheArrayForm) {
  // Column 0, because the opening bracket is looked at but not consumed before the refusal.
  EXPECT_EQ(error_of<ObjectOnly>("[]"), "invalid type: sequence, expected struct PermissionFile at line 1 column 0");
  // The second "o" is empty and replaces the first, so nothing of the first remains. Its repeated
  // "clean" still has to be accepted on the way, as a duplicate key in a map is not an error,
  // unlike a duplicate field of a record.
  auto r = json::read<ObjectOnly>(R"({"sites":{"o":{"clean":"unclean","clean":"unknown"},"o":{}},"other":1})");
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_TRUE(r->sites.at("o").empty());
  EXPECT_EQ(json::write_pretty(ObjectOnly{}), "{\n  \"sites\": {}\n}");
  // Enum texts are matched with their case. The value fills columns 24 to 32, and the error stands
  // at its closing quote.
  EXPECT_EQ(error_of<ObjectOnly>(R"({"sites":{"o":{"clean":"Unclean"}}})"),
            "unknown variant `Unclean`, expected one of `clean`, `unclean`, `unknown` at line 1 column 32");
}

TEST(JsonRecords, CatchAllKeepsUnknownMembers) {
  // `z` and `a` match no field and go to `extra`, where the later of the two values for `a`
  // counts. `type` and `fields` are known and do not appear there.
  auto p = json::read<ItemPayload>(
      R"({"type":"login","fields":{"password":null,"username":"u","username":"v"},"z":[1],"a":{"k":2},"a":3})");
  ASSERT_TRUE(p) << p.error().to_string();
  EXPECT_EQ(p->fields.at("username"), "v");
  // at() throws for an absent key, so this also shows that a null entry is kept as a key with an
  // empty value.
  EXPECT_FALSE(p->fields.at("password"));
  ASSERT_EQ(p->extra.size(), 2u);
  EXPECT_EQ(p->extra.at("a"), json::Value(3));
  // The record's own fields come first, then the extra members in key order, so `a` precedes `z`
  // although the input had them the other way round.
  EXPECT_EQ(json::write(*p),
            R"({"type":"login","title":"","urls":[],"fields":{"password":null,"username":"v"},"notes":"","tags":[],"a":3,"z":[1]})");
}

TEST(JsonRecords, IntegersStayExact) {
  EXPECT_EQ(json::read<std::uint64_t>("18446744073709551615").value(), std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(json::read<std::int64_t>("-9223372036854775808").value(), std::numeric_limits<std::int64_t>::min());
  // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold. Passing it through
  // a double would give 9007199254740992.
  EXPECT_EQ(json::read<std::uint64_t>("9007199254740993").value(), 9007199254740993u);
  EXPECT_EQ(json::read<double>("2").value(), 2.0);
  // The kind follows the text: -3 is a signed integer, while -0 becomes a float because an integer
  // has no negative zero. It is therefore written back as -0.0.
  auto v = json::parse("[9007199254740993,-3,1.5,-0]");
  ASSERT_TRUE(v);
  EXPECT_EQ((*v)[0].as_u64(), 9007199254740993u);
  EXPECT_EQ((*v)[1].kind(), json::Value::Kind::Int);
  EXPECT_EQ((*v)[2].kind(), json::Value::Kind::Float);
  EXPECT_EQ((*v)[3].kind(), json::Value::Kind::Float);
  EXPECT_EQ(json::write(*v), "[9007199254740993,-3,1.5,-0.0]");
}

// to_value builds, without text, the value that reading the written text
// gives: texts made UTF-8, non-finite floats null, a key written twice in its
// first place with its last value, integers by sign.
template <class T>
void expect_to_value_reads_back(const T& value) {
  auto read_back = json::parse(json::write(value));
  // A failing ASSERT returns only from this helper, so the calling test goes on with its next
  // value.
  ASSERT_TRUE(read_back) << read_back.error().to_string();
  EXPECT_EQ(json::to_value(value), *read_back) << json::write(value);
}

TEST(JsonValue, ToValueIsWhatTheTextReadsBackAs) {
  const double inf = std::numeric_limits<double>::infinity();
  // JSON has no text for infinities and NaN, so to_value must turn them into null just as the
  // writer does, and must keep the sign of -0.0.
  expect_to_value_reads_back(std::vector<double>{1.0, -0.0, 0.1, 1e300, inf, -inf, std::nan("")});
  expect_to_value_reads_back(std::vector<std::int64_t>{-3, 0, 4, std::numeric_limits<std::int64_t>::min()});
  // The length is given for the last string because a constructor from a plain literal would stop
  // at the zero byte and make it empty.
  expect_to_value_reads_back(std::vector<std::string>{"plain", "caf\xc3\xa9", "bad \xff\xfe byte", std::string("\0", 1)});
  ItemPayload item;
  item.type = "login";
  // The bad byte is in a key, since keys have to be made UTF-8 as well as values.
  item.fields = {{"p\xff", std::nullopt}, {"u", "v"}};
  // `type` is also a field of the record, so the written text holds that key twice. Reading it
  // back keeps one member with the later value, and to_value must likewise give 3 and not "login".
  item.extra = {{"type", json::Value(3)}, {"z", json::Value(json::Array{json::Value(1), json::Value()})}};
  expect_to_value_reads_back(item);
  EXPECT_EQ(json::to_value(item)["type"], json::Value(3));
  expect_to_value_reads_back(Settings{});
  expect_to_value_reads_back(std::optional<std::string>());
  expect_to_value_reads_back(std::vector<std::vector<int>>{{}, {1}, {2, 3}});
}

// --- The generic value and the writers.

TEST(JsonValue, KeepsKeyOrderAndAccessors) {
  // The second `b` overwrites the value but keeps the place of the first, so the output starts
  // with `"b":2`.
  auto v = json::parse(R"( {"b":1,"a":[true,null,"s"],"c":{"x":-2},"b":2} )");
  ASSERT_TRUE(v);
  ASSERT_TRUE(v->is_object());
  EXPECT_EQ(json::write(*v), R"({"b":2,"a":[true,null,"s"],"c":{"x":-2}})");
  EXPECT_EQ((*v)["a"][0].as_bool(), true);
  EXPECT_TRUE((*v)["a"][1].is_null());
  EXPECT_EQ(*(*v)["a"][2].as_string(), "s");
  EXPECT_EQ((*v)["c"]["x"].as_i64(), -2);
  // A negative number has no unsigned form, so the accessor gives an empty result instead of a
  // wrapped value.
  EXPECT_FALSE((*v)["c"]["x"].as_u64());
  // Looking up a missing key yields a null value that can be indexed again, so a chain needs no
  // check at each step. Use find where absent and null must be told apart; it returns nullptr for
  // an absent key.
  EXPECT_TRUE((*v)["missing"]["deeper"].is_null());
  EXPECT_EQ(v->find("zz"), nullptr);

  // A default value is null and becomes an object on the first set. Setting `id` again changes it
  // where it stands and does not append a second member.
  json::Value built;
  built.set("id", 7);
  built.set("name", "tab-1");
  built.set("list", json::Array{1, 2.5, "x", nullptr, false});
  built.set("id", 8);
  EXPECT_EQ(json::write(built), R"({"id":8,"name":"tab-1","list":[1,2.5,"x",null,false]})");
  EXPECT_EQ(json::parse(json::write(built)).value(), built);
}

TEST(JsonWriter, PrettyLayout) {
  auto v = json::parse(R"({"a":1,"b":[],"c":{},"d":[1,{"e":null}],"f":{"g":"h"}})");
  ASSERT_TRUE(v);
  // Two spaces are added for each level, empty arrays and objects stay on one line, and there is
  // no newline at the end.
  EXPECT_EQ(json::write_pretty(*v),
            "{\n  \"a\": 1,\n  \"b\": [],\n  \"c\": {},\n  \"d\": [\n    1,\n    {\n      \"e\": null\n    }\n  ],\n"
            "  \"f\": {\n    \"g\": \"h\"\n  }\n}");
  EXPECT_EQ(json::write_pretty(json::Value()), "null");
  EXPECT_EQ(json::write_pretty(json::Array{}), "[]");
  Settings s;
  // The field is a double, so a whole number is still written with a point, as 9.0.
  s.default_zoom = 9;
  EXPECT_EQ(json::write_pretty(s),
            "{\n  \"bui_complete\": false,\n  \"search_engine\": \"google\",\n  \"homepage\": null,\n"
            "  \"default_zoom\": 9.0\n}");
}

// Quotes, backslashes and control characters below 0x20 are escaped, with short forms where JSON
// has them. The slash, 0x7F and U+2028 go out unchanged. Among bytes that are not UTF-8, a cut-off
// sequence such as E2 82 becomes one U+FFFD (EF BF BD), not one for each byte.
TEST(JsonWriter, EscapesOnlyWhatMust) {
  EXPECT_EQ(json::write(json::Value(std::string("q\"b\\s/\x01\x1f\x7f\n\t\b\f\r é\xE2\x80\xA8", 20))),
            "\"q\\\"b\\\\s/\\u0001\\u001f\x7f\\n\\t\\b\\f\\r é\xE2\x80\xA8\"");
  // Bytes that are not UTF-8 would make the whole document unreadable.
  EXPECT_EQ(json::write(std::string("a\xFF" "b\xE2\x82" "c\xF0\x9F")), "\"a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xEF\xBF\xBD\"");
  auto back = json::parse(R"("\ud83d\ude00\u00e9\/")");
  ASSERT_TRUE(back);
  EXPECT_EQ(*back->as_string(), "\xF0\x9F\x98\x80\xC3\xA9/");
}

// Plain text is copied in blocks; a byte that needs care must be found
// wherever it falls in a block, at its edges and in the tail after it.
TEST(JsonWriter, EscapesWhereverTheByteFalls) {
  struct Case {
    std::string_view byte;
    std::string_view written;
  };
  // Covers bytes that are escaped, replaced or copied. The accented letter has two bytes, so some
  // positions put its halves on either side of a block edge.
  const Case cases[] = {{"\"", "\\\""}, {"\\", "\\\\"}, {"\x01", "\\u0001"}, {"\x1f", "\\u001f"},
                        {"\n", "\\n"},   {"\xC3\xA9", "\xC3\xA9"}, {"\xFF", "\xEF\xBF\xBD"}, {"\x7f", "\x7f"}};
  for (const Case& c : cases) {
    // Lengths 0 to 40 with each insertion point give 861 texts for each byte tried. They include
    // the empty string and texts longer than a block of 32 with a tail after it.
    for (std::size_t length = 0; length <= 40; ++length) {
      for (std::size_t at = 0; at <= length; ++at) {
        std::string plain(length, 'a');
        // Yields characters from '!' (33) to 'z' (122). Within one text they differ from each
        // other before the next step, so a block copied twice or to the wrong place changes the
        // result.
        for (std::size_t i = 0; i < length; ++i) plain[i] = static_cast<char>('!' + (i * 7 + length) % 90);
        // Quotes and backslashes fall in that range; with length 1 the first character would be a
        // quote. They are replaced so that the inserted byte is the only one needing care.
        for (char& ch : plain) if (ch == '"' || ch == '\\') ch = 'z';
        const std::string text = plain.substr(0, at) + std::string(c.byte) + plain.substr(at);
        const std::string expected =
            "\"" + plain.substr(0, at) + std::string(c.written) + plain.substr(at) + "\"";
        // ASSERT ends the test at the first mismatch, as one fault in the block code could
        // otherwise fail thousands of times.
        ASSERT_EQ(json::write(text), expected) << "length " << length << " at " << at;
        ASSERT_EQ(json::write(plain), "\"" + plain + "\"");
      }
    }
  }
}

TEST(JsonWriter, FloatsShortestWithPoint) {
  struct Case {
    double d;
    const char* text;
  };
  // The writer uses the fewest digits that read back to the same double. Plain notation covers
  // 1e15 and 1e-5, while 1e16 and 1e-6 switch to an exponent. Without an exponent there is a
  // point, so 5.0 does not turn into an integer when read back.
  const Case cases[] = {
      {1.0, "1.0"},     {5.0, "5.0"},        {1.25, "1.25"},     {0.1, "0.1"},
      {-2.5, "-2.5"},   {0.0, "0.0"},        {-0.0, "-0.0"},     {100.0, "100.0"},
      {1e15, "1000000000000000.0"},          {1e16, "1e16"},     {1.5e300, "1.5e300"},
      {0.0001, "0.0001"}, {1e-5, "0.00001"}, {1e-6, "1e-6"},     {1.5e-7, "1.5e-7"},
      {123456.789, "123456.789"},            {5e-324, "5e-324"},
      {std::numeric_limits<double>::infinity(), "null"},         {std::nan(""), "null"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(json::write(c.d), c.text) << c.d;
    // The others are written as null, which a double refuses on reading.
    if (std::isfinite(c.d)) {
      const double back = json::read<double>(c.text).value();
      EXPECT_EQ(back, c.d);
      // -0.0 and 0.0 compare equal, so a lost sign would pass the check above.
      EXPECT_EQ(std::signbit(back), std::signbit(c.d));
    }
  }
  // A number too small for a double reads as zero, whereas one too large, such as 1e400, is an
  // error.
  EXPECT_EQ(json::read<double>("1e-400").value(), 0.0);
}

TEST(JsonEnums, TextsAndUnknownVariant) {
  EXPECT_EQ(json::enum_from_text<SearchEngine>("bing").value(), SearchEngine::Bing);
  EXPECT_EQ(json::enum_from_text<SearchEngine>("Bing").error().message,
            "unknown variant `Bing`, expected one of `google`, `duckDuckGo`, `bing`, `brave`");
  EXPECT_EQ(json::enum_text(SearchEngine::DuckDuckGo), "duckDuckGo");
  const std::string_view two[] = {"a", "b"};
  // The wording depends on the count: one text stands alone, two are joined with "or", and longer
  // lists use "one of". The count is passed separately, so the next call sees only the first of
  // the two.
  EXPECT_EQ(json::unknown_variant_message("c", two, 2), "unknown variant `c`, expected `a` or `b`");
  EXPECT_EQ(json::unknown_variant_message("c", two, 1), "unknown variant `c`, expected `a`");
  // A map key is converted as soon as it has been read, so the error stands at the closing quote
  // of "Clean", column 19, before its value.
  auto keyed = json::read<std::map<RunOutcome, int>>(R"({"clean":1, "Clean":2})");
  ASSERT_FALSE(keyed);
  EXPECT_EQ(keyed.error().to_string(),
            "unknown variant `Clean`, expected one of `clean`, `unclean`, `unknown` at line 1 column 19");
}

}  // namespace

TEST(TypeScriptTypes, RecordsBecomeObjectTypesAfterTheRecordsTheyHold) {
  // The generator gathers records over its calls. type_of returns the expression for a type and,
  // as a side effect, declares the records it meets, so the order of the calls below decides the
  // order of the declarations. HistoryEntry is not asked for directly but comes first because
  // HistoryFile refers to it.
  json::TypeScriptTypes types;
  EXPECT_EQ(types.type_of<std::vector<HistoryFile>>(), "HistoryFile[]");
  EXPECT_EQ(types.type_of<std::optional<SearchEngine>>(), "'google' | 'duckDuckGo' | 'bing' | 'brave' | null");
  // The brackets are needed because in TypeScript `number | null[]` would mean a number or an
  // array of nulls.
  EXPECT_EQ(types.type_of<std::vector<std::optional<std::uint64_t>>>(), "(number | null)[]");
  EXPECT_EQ(types.type_of<ItemPayload>(), "ItemPayload");
  // The declared name comes from the record's description and can differ from the C++ type's name.
  EXPECT_EQ(types.type_of<Settings>(), "SettingsFile");
  // Enums are written out in place and get no declaration. 64-bit integers and doubles both become
  // number, optionals add null, and the payload's catch-all turns into an index signature of Json.
  EXPECT_EQ(types.declarations(),
            "export type HistoryEntry = {\n  url: string;\n  title: string;\n  visited_at: number;\n"
            "  visit_id: number;\n  journey_id: number;\n  predecessor_id: number | null;\n  window_id: string;\n"
            "  tab_id: string;\n};\n\n"
            "export type HistoryFile = {\n  entries: HistoryEntry[];\n};\n\n"
            "export type ItemPayload = {\n  type: string;\n  title: string;\n  urls: string[];\n"
            "  fields: { [key: string]: string | null };\n  notes: string;\n  tags: string[];\n"
            "  [key: string]: Json;\n};\n\n"
            "export type SettingsFile = {\n  bui_complete: boolean;\n"
            "  search_engine: 'google' | 'duckDuckGo' | 'bing' | 'brave';\n  homepage: string | null;\n"
            "  default_zoom: number;\n};\n\n");
  EXPECT_TRUE(types.clashes().empty());
}

namespace clash {
// Shares its record name with HistoryFile but has other members, so a single TypeScript
// declaration could not describe both.
struct OtherHistoryFile {
  std::string name;
  static constexpr auto json_record() {
    return json::record<OtherHistoryFile>("HistoryFile", json::required("name", &OtherHistoryFile::name));
  }
};
}  // namespace clash

TEST(TypeScriptTypes, TwoRecordsOfOneNameAreAClash) {
  json::TypeScriptTypes types;
  // Asking twice for the same C++ type is no clash; the generator has to tell a repeated type from
  // a second type under the same name.
  types.type_of<HistoryFile>();
  types.type_of<HistoryFile>();
  EXPECT_TRUE(types.clashes().empty());
  types.type_of<clash::OtherHistoryFile>();
  EXPECT_EQ(types.clashes(), std::vector<std::string>{"HistoryFile"});
}

TEST(TypeScriptTypes, ShapesListEachRecordsMembers) {
  json::TypeScriptTypes types;
  types.type_of<ItemPayload>();
  // The payload holds no other records, so it gives a single shape.
  ASSERT_EQ(types.shapes().size(), 1u);
  const auto& shape = types.shapes()[0];
  EXPECT_EQ(shape.name, "ItemPayload");
  std::vector<std::string> members;
  for (const auto& m : shape.members) members.push_back(m.key + ": " + m.type + " / " + m.check);
  // Each row joins the key, the TypeScript type and the check. Checks nest as the types do: a map
  // of optional strings is a map of nullable strings. The catch-all comes last and is listed as a
  // member whose key is the index signature.
  EXPECT_EQ(members, (std::vector<std::string>{
                         "type: string / 'string'", "title: string / 'string'", "urls: string[] / { list: 'string' }",
                         "fields: { [key: string]: string | null } / { map: { nullable: 'string' } }",
                         "notes: string / 'string'", "tags: string[] / { list: 'string' }",
                         "[key: string]: Json / 'json'"}));
}

namespace own_codec {
// Describes its TypeScript type by hand. As this is a union of quoted texts, the generator can
// derive a check from it: `{ text: ['on', 'off'] }`.
struct Switch {
  static std::string typescript_type() { return "'on' | 'off'"; }
};
// A union of general types, from which no check can be derived.
struct Stamp {
  static std::string typescript_type() { return "string | number"; }
};
}  // namespace own_codec

TEST(TypeScriptTypes, ChecksFollowTheTypes) {
  json::TypeScriptTypes types;
  struct Case {
    std::string check;
    std::string expected;
  };
  // Entries in a braced list are evaluated from first to last, so these calls also fix the order
  // of the shapes compared below. A map keyed by an enum gets a list of its allowed keys, which a
  // map keyed by plain strings does not have.
  const Case cases[] = {
      {types.check_of<std::vector<HistoryFile>>(), "{ list: 'HistoryFile' }"},
      {types.check_of<std::optional<SearchEngine>>(),
       "{ nullable: { text: ['google', 'duckDuckGo', 'bing', 'brave'] } }"},
      {types.check_of<std::vector<std::optional<std::uint64_t>>>(), "{ list: { nullable: 'number' } }"},
      {types.check_of<std::map<RunOutcome, bool>>(), "{ map: 'boolean', keys: ['clean', 'unclean', 'unknown'] }"},
      {types.check_of<std::variant<bool, std::string, Settings>>(), "{ one_of: ['boolean', 'string', 'SettingsFile'] }"},
      {types.check_of<json::Value>(), "'json'"},
      {types.check_of<own_codec::Switch>(), "{ text: ['on', 'off'] }"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.check, c.expected);
  // A record's check names it and declares it, with the records it holds.
  std::vector<std::string> declared;
  // Settings is declared too, although it was only met as one alternative of the variant.
  for (const auto& shape : types.shapes()) declared.push_back(shape.name);
  EXPECT_EQ(declared, (std::vector<std::string>{"HistoryEntry", "HistoryFile", "SettingsFile"}));
  // Has to come before the Stamp call, which adds the first entry to this list.
  EXPECT_TRUE(types.unchecked().empty());
  // An own codec's type that is not a union of texts needs a check of its own.
  EXPECT_EQ(types.check_of<own_codec::Stamp>(), "");
  // An empty check is not the only sign: the type's text is recorded here, so one look after the
  // calls finds what still has no check.
  EXPECT_EQ(types.unchecked(), std::vector<std::string>{"string | number"});
}

/*
 * Holds the two strict readers of page reports to literal JSON texts. One table pairs each message
 * with the report it must give or with a refusal, and the kind check is tried beside it. The
 * autofill test builds its arrays with fields_json and looks at filtering, limits and refusals.
 * The readers run as plain functions here, without a host or a browser state.
 */
#include "src/browser/page_reports.h"

#include <gtest/gtest.h>

namespace parvello {
namespace {

TEST(PageReports, ThreeFormsAndNothingElse) {
  struct Case {
    const char* message;
    std::optional<std::pair<std::string, std::string>> report;
  };
  const Case cases[] = {
      {R"("{\"kind\":\"icon\",\"value\":\"https://a.test/i.png\"}")", {{"icon", "https://a.test/i.png"}}},
      {R"({"kind":"icon","value":"https://a.test/i.png"})", {{"icon", "https://a.test/i.png"}}},
      {R"(["icon","https://a.test/i.png"])", {{"icon", "https://a.test/i.png"}}},
      {R"(["url"])", {{"url", ""}}},
      {R"({"kind":"url"})", {{"url", ""}}},
      {R"(["icon","x","third"])", std::nullopt},
      {R"({"kind":"icon","kind":"url"})", std::nullopt},
      {R"({"kind":"icon","value":5})", std::nullopt},
      {R"({"kind":"icon","value":null})", std::nullopt},
      {R"({"value":"x"})", std::nullopt},
      {R"("{\"kind\":\"icon\"} x")", std::nullopt},
      {R"("not json")", std::nullopt},
      {"5", std::nullopt},
      {"null", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto report = read_page_report(c.message);
    ASSERT_EQ(report.has_value(), c.report.has_value()) << c.message;
    if (!report) continue;
    EXPECT_EQ(report->kind, c.report->first) << c.message;
    EXPECT_EQ(report->value, c.report->second) << c.message;
  }
  EXPECT_TRUE(is_page_report_kind("credential-submit"));
  EXPECT_FALSE(is_page_report_kind("URL"));
  EXPECT_FALSE(is_page_report_kind("favicon"));
}

// Gives the objects joined by commas but without brackets, so that two runs can share one array.
// `kind` and `name` go in unescaped and must need no JSON escaping.
std::string fields_json(const std::string& kind, int count, const std::string& name = "n") {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (!out.empty()) out += ',';
    out += R"({"kind":")" + kind + R"(","type":"text","name":")" + name + R"("})";
  }
  return out;
}

TEST(PageReports, AutofillDropsUnknownKindsBeforeCounting) {
  // Ten unknown kinds stand first: a limit applied before dropping them would leave 54 fields, not
  // 64.
  auto fields = read_autofill_fields("[" + fields_json("color", 10) + "," + fields_json("email", 70) + "]");
  ASSERT_EQ(fields.size(), 64u);
  EXPECT_EQ(fields.front().kind, "email");

  std::string long_name;
  // Each character takes two bytes, so the 120 kept ones are 240 bytes; a limit counted in bytes
  // would fail here.
  for (int i = 0; i < 200; ++i) long_name += "\xc3\xa9";
  fields = read_autofill_fields(R"([{"kind":"password","type":")" + std::string(40, 't') + R"(","name":")" +
                                long_name + R"("},{"kind":"username","type":"text","extra":[1]}])");
  ASSERT_EQ(fields.size(), 2u);
  EXPECT_EQ(fields[0].type, std::string(32, 't'));
  EXPECT_EQ(fields[0].name, long_name.substr(0, 240));
  EXPECT_EQ(fields[1].name, "");

  // One bad element, such as one without `type`, empties the whole list.
  for (const char* bad : {"{}", "", "[{\"kind\":\"email\"}]", "[{\"kind\":\"email\",\"type\":1}]",
                          "[[\"email\",\"text\"]]"}) {
    EXPECT_TRUE(read_autofill_fields(bad).empty()) << bad;
  }
}

}  // namespace
}  // namespace parvello

#include <gtest/gtest.h>

#include "src/store/update_policy.h"

namespace parvello {
namespace {

TEST(Version, ReadsAndWritesBackTheTextForm) {
  struct Case {
    const char* text;
    const char* written;  // nullptr: refused
  };
  const Case cases[] = {
      {"1.0.0-preview.13", "1.0.0-preview.13"},
      {"  v1.2.3 ", "1.2.3"},
      {"V1.2.3", "1.2.3"},
      {"vv1.2.3", nullptr},
      {"v", nullptr},
      {"", nullptr},
      {"1.2.3+build.7", "1.2.3"},
      {"1.2.3+build-7", "1.2.3"},
      {"1.2.3-rc.1+exp.sha.5", "1.2.3-rc.1"},
      {"1.2.3-", nullptr},
      {"1.2.3-a-b", "1.2.3-a-b"},
      {"1.2.3-a..b", "1.2.3-a..b"},
      {"01.002.0003", "1.2.3"},
      {"18446744073709551615.0.0", "18446744073709551615.0.0"},
      {"18446744073709551616.0.0", nullptr},
      {"1.2", nullptr},
      {"1.2.3.4", nullptr},
      {"1.2.3.", nullptr},
      {".1.2.3", nullptr},
      {"1.2.x", nullptr},
      {"1. 2.3", nullptr},
      {"-1.2.3", nullptr},
      {"+1.2.3", nullptr},
      {"latest", nullptr},
  };
  for (const auto& c : cases) {
    const auto v = parse_version(c.text);
    if (!c.written) {
      EXPECT_FALSE(v) << c.text;
      continue;
    }
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(serialize_version(*v), c.written) << c.text;
  }
  EXPECT_EQ(unknown_version_error("latest"), "`latest` is not a version this browser understands");
}

}  // namespace
}  // namespace parvello

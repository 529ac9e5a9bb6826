/*
 * Pins down which origins count as loopback through a table of accepted and near-miss addresses,
 * then feeds parsed JSON to the reader and compares the stored texts or the exact refusal.
 */
#include "platform/host/launch_endpoints.h"

#include <gtest/gtest.h>

namespace parvello::host {
namespace {

TEST(LaunchEndpoints, OnlyLoopbackHttpOriginsWithoutAPath) {
  const struct {
    const char* origin;
    bool loopback;
  } cases[] = {
      {"http://127.0.0.1:8080", true},
      {"http://127.0.0.2:1", true},
      {"http://127.255.3.4", true},
      {"http://localhost:65535", true},
      {"http://[::1]:443", true},
      {"http://[::1]", true},
      {"http://127.0.0.1:8080/", false},
      {"http://127.0.0.1:8080/rest", false},
      {"http://127.0.0.1:", false},
      {"http://127.0.0.1:80x", false},
      {"http://127.evil.example:80", false},
      {"http://127.0.0.1.example:80", false},
      {"http://127.0.0:80", false},
      {"http://user@127.0.0.1:80", false},
      {"http://128.0.0.1:80", false},
      {"http://localhost.example:80", false},
      {"http://[::2]:80", false},
      {"http://[::1", false},
      {"https://127.0.0.1:443", false},
      {"127.0.0.1:80", false},
      {"", false},
  };
  // Streaming the origin names the failing row, since every row shares this line.
  for (const auto& c : cases) EXPECT_EQ(is_loopback_http_origin(c.origin), c.loopback) << c.origin;
}

TEST(LaunchEndpoints, ReadsAnObjectOfTextsAndChecksTheServiceOrigins) {
  auto read = read_launch_endpoints(
      *json::parse(R"({"identity":"http://127.0.0.2:5000","backend":"http://127.0.0.1:6000","apiKey":"k-1"})"));
  // Stops here on a refusal, because the lines below dereference the result.
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->at("identity"), "http://127.0.0.2:5000");
  EXPECT_EQ(read->at("backend"), "http://127.0.0.1:6000");
  EXPECT_EQ(read->at("apiKey"), "k-1");

  // Wrong shapes: an array, a number as a value, and a bare string, refused even though its text
  // is a loopback origin.
  for (const char* bad : {R"([])", R"({"apiKey":1})", R"("http://127.0.0.1:1")"}) {
    EXPECT_EQ(read_launch_endpoints(*json::parse(bad)).error(), "`endpoints` must be an object of texts") << bad;
  }
  // Right shapes with a bad origin: https for one service, a path after the port for the other,
  // each alone enough to refuse.
  for (const char* bad : {R"({"identity":"https://id.example"})", R"({"backend":"http://127.0.0.1:1/rest/v1"})"}) {
    EXPECT_EQ(read_launch_endpoints(*json::parse(bad)).error(), "endpoints must be loopback http origins without a path")
        << bad;
  }
}

}  // namespace
}  // namespace parvello::host

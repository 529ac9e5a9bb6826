#include "platform/host/qt/box_channel.h"

#include <gtest/gtest.h>

#include <QUrl>

namespace parvello::host::qt {
namespace {

// A frame's box request as its script makes it: the kind in the path, the
// frame's mark and the page's words (any text, encoded) in the query.
TEST(BoxChannel, ARequestCarriesItsKindMarkAndWords) {
  const auto prompt = box_request_of(QUrl(QStringLiteral(
      "parvello-box://0123abcd/prompt?mark=42&m=Your%20name%3F%20%26%3D%2B%0A%E2%98%83&v=ann%20%2B%20bob")));
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->kind, QStringLiteral("prompt"));
  EXPECT_EQ(prompt->mark, QStringLiteral("42"));
  EXPECT_EQ(prompt->message, QStringLiteral("Your name? &=+\n\u2603"));
  EXPECT_EQ(prompt->value, QStringLiteral("ann + bob"));

  for (const char* other : {"https://0123abcd/alert?mark=1", "parvello-box://0123abcd/print?mark=1",
                            "parvello-box://0123abcd/alert", "parvello-box://0123abcd/alert?mark="}) {
    EXPECT_FALSE(box_request_of(QUrl(QString::fromLatin1(other)))) << other;
  }
  EXPECT_TRUE(box_request_of(QUrl(QStringLiteral("parvello-box://0123abcd/confirm?mark=7&m=&v="))));
}

// The script names the page and the marker as JS text, whatever they hold.
TEST(BoxChannel, TheScriptCarriesThePageAndTheMarkerAsText) {
  const QString script = box_script(QStringLiteral("0123abcd"), QStringLiteral("parvello-box 'x\"y"));
  EXPECT_TRUE(script.contains(QStringLiteral("const page = \"0123abcd\", marker = \"parvello-box 'x\\\"y\"")))
      << script.left(200).toStdString();
  for (const char* unfilled : {"%1", "%2", "%3", "%4", "%5", "%6"}) {
    EXPECT_FALSE(script.contains(QLatin1String(unfilled))) << unfilled;
  }
  const QString probe = leave_probe_script(QStringLiteral("t'0\"k"));
  EXPECT_TRUE(probe.contains(QStringLiteral("token: \"t'0\\\"k\"")));
  for (const char* unfilled : {"%1", "%2", "%3"}) EXPECT_FALSE(probe.contains(QLatin1String(unfilled))) << unfilled;
}

// A page's combined answer to a leave-page probe: its token and yes or no,
// nothing else.
TEST(BoxChannel, ALeaveAnswerCarriesItsProbeAndYesOrNo) {
  const struct {
    const char* url;
    std::optional<bool> asks;
  } cases[] = {
      {"parvello-box://0123abcd/leave?probe=f00d&asks=1", true},
      {"parvello-box://0123abcd/leave?probe=f00d&asks=0", false},
      {"parvello-box://0123abcd/leave?probe=f00d&asks=yes", std::nullopt},
      {"parvello-box://0123abcd/leave?probe=&asks=1", std::nullopt},
      {"parvello-box://0123abcd/leave?asks=1", std::nullopt},
      {"parvello-box://0123abcd/alert?probe=f00d&asks=1", std::nullopt},
      {"https://0123abcd/leave?probe=f00d&asks=1", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto answer = leave_answer_of(QUrl(QString::fromLatin1(c.url)));
    ASSERT_EQ(answer.has_value(), c.asks.has_value()) << c.url;
    if (!answer) continue;
    EXPECT_EQ(answer->probe, QStringLiteral("f00d")) << c.url;
    EXPECT_EQ(answer->asks, *c.asks) << c.url;
  }
  // A leave answer is no box request.
  EXPECT_FALSE(box_request_of(QUrl(QStringLiteral("parvello-box://0123abcd/leave?probe=f00d&asks=1&mark=1"))));
  EXPECT_NE(leave_token(), leave_token());
}

}  // namespace
}  // namespace parvello::host::qt

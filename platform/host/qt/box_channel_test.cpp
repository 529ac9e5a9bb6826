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
  EXPECT_FALSE(script.contains(QStringLiteral("%1")));
  EXPECT_FALSE(script.contains(QStringLiteral("%3")));
}

}  // namespace
}  // namespace parvello::host::qt

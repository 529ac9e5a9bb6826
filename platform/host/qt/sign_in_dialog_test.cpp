#include "platform/host/qt/sign_in_dialog.h"

#include <gtest/gtest.h>

namespace parvello::host::qt {
namespace {

// The engine reads a realm's bytes as Latin-1 (UTF-8 "é" reaches the page
// as "Ã©"): these are the texts as it hands them.
QString as_the_engine_reads(const char* utf8) { return QString::fromLatin1(QByteArray(utf8)); }

// A realm is the server's words on one line: read as the server wrote them,
// nothing that lays out lines or reorders text of its own, and cut short.
TEST(SignInRealm, IsShownAsTheServersWordsOnOneLineCutShort) {
  struct Case {
    QString realm;
    QString shown;
  };
  const std::vector<Case> cases{
      {QStringLiteral("Staff area"), QStringLiteral("Staff area")},
      {QString(), QString()},
      // UTF-8 the engine read as Latin-1 is read as UTF-8 again.
      {as_the_engine_reads("Zone priv\xc3\xa9" "e \xe2\x98\x83"), QStringLiteral("Zone priv\u00e9e \u2603")},
      // Latin-1 that is no UTF-8 stays as it came, as does what is beyond Latin-1 already.
      {as_the_engine_reads("Zone priv\xe9" "e"), QStringLiteral("Zone priv\u00e9e")},
      {QStringLiteral("\u65e5\u672c"), QStringLiteral("\u65e5\u672c")},
      // Lines and controls become single spaces; ends are trimmed.
      {QStringLiteral("  Staff\r\n\r\nThe browser says:\tsign in  "), QStringLiteral("Staff The browser says: sign in")},
      // Invisible marks that reorder or hide text go.
      {QStringLiteral("abc\u202edcba\u202c\u200b!"), QStringLiteral("abcdcba!")},
      {as_the_engine_reads("a\xe2\x80\xae" "b"), QStringLiteral("ab")},
  };
  for (const auto& c : cases) EXPECT_EQ(realm_shown(c.realm), c.shown) << c.realm.toStdString();

  // Cut at kRealmShown characters with an ellipsis, never inside one.
  const QString long_realm = QString(200, QLatin1Char('x'));
  EXPECT_EQ(realm_shown(long_realm), QString(kRealmShown, QLatin1Char('x')) + QStringLiteral("\u2026"));
  EXPECT_EQ(realm_shown(QString(kRealmShown, QLatin1Char('y'))), QString(kRealmShown, QLatin1Char('y')));
  QString accented;
  for (int i = 0; i < kRealmShown + 5; ++i) accented += QStringLiteral("e\u0301");
  const QString cut = realm_shown(accented);
  EXPECT_EQ(cut, accented.left(2 * kRealmShown) + QStringLiteral("\u2026"));
  QString faces;
  for (int i = 0; i < kRealmShown + 5; ++i) faces += QStringLiteral("\U0001F600");
  EXPECT_EQ(realm_shown(faces), faces.left(2 * kRealmShown) + QStringLiteral("\u2026"));
}

}  // namespace
}  // namespace parvello::host::qt

/*
 * Builds the box for an HTTP sign-in and prepares the server's realm for it. The realm passes
 * through as_sent, which mends its encoding, then through realm_shown, which folds it to one line
 * and cuts it; sign_in_box quotes the result, if there is one, between the browser's own words and
 * the two fields. The caller gets the fields back through `fields`.
 */
#include "platform/host/qt/sign_in_dialog.h"

#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include "platform/host/qt/page_dialog_texts.h"
#include "platform/host/qt/script_dialogs.h"

namespace parvello::host::qt {

namespace {

QString sign_in_text(const char* t) { return QString::fromUtf8(t); }

// The realm's own text: what the engine read as Latin-1 and is UTF-8 read
// as such; anything else as it came.
QString as_sent(const QString& realm) {
  bool beyond_ascii = false;
  for (QChar c : realm) {
    // A character above 0xff cannot come from bytes read as Latin-1, so the realm is already
    // decoded text.
    if (c.unicode() > 0xff) return realm;
    beyond_ascii = beyond_ascii || c.unicode() > 0x7f;
  }
  if (!beyond_ascii) return realm;
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  // Each character is at most 0xff here, so toLatin1 gives back the exact bytes: C3 A9 becomes
  // "é", while a lone E9 before "e" is an error in UTF-8 and leaves the realm as it came.
  const QString decoded = utf8.decode(realm.toLatin1());
  return utf8.hasError() ? realm : decoded;
}

}  // namespace

QString realm_shown(const QString& realm) {
  QString line;
  // A run of blanks is only noted here and written as one space before the next visible character,
  // so blanks at the end are never written.
  bool space = false;
  const QString sent = as_sent(realm);
  for (qsizetype i = 0; i < sent.size(); ++i) {
    // A proper surrogate pair is judged as one code point; a lone half keeps its own value and is
    // dropped below as Other_Surrogate.
    const char32_t c = sent.at(i).isHighSurrogate() && i + 1 < sent.size() && sent.at(i + 1).isLowSurrogate()
                           ? QChar::surrogateToUcs4(sent.at(i), sent.at(i + 1))
                           : sent.at(i).unicode();
    const qsizetype units = c > 0xffff ? 2 : 1;
    const QChar::Category category = QChar::category(c);
    // Dropped without noting a space, so the text on either side joins up: "abc", U+202E, "dcba"
    // gives "abcdcba".
    if (category == QChar::Other_Format || category == QChar::Other_Surrogate) {
      i += units - 1;
      continue;
    }
    if (category == QChar::Other_Control || category == QChar::Separator_Line ||
        category == QChar::Separator_Paragraph || QChar::isSpace(c)) {
      // Blanks before the first visible character do not count, which trims the start.
      space = !line.isEmpty();
      i += units - 1;
      continue;
    }
    if (space) line += QLatin1Char(' ');
    space = false;
    line += sent.mid(i, units);
    i += units - 1;
  }
  // Cut at the end of a whole character (a letter with its marks).
  QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, line);
  int count = 0;
  // The first boundary found is the end of the first character, so the 80th is where the cut
  // falls. For "e" with a combining accent that is index 160. A line of exactly 80 characters ends
  // there and stays whole, without an ellipsis.
  for (qsizetype at = characters.toNextBoundary(); at != -1; at = characters.toNextBoundary()) {
    if (++count == kRealmShown && at < line.size()) return line.left(at) + QStringLiteral("\u2026");
  }
  return line;
}

std::unique_ptr<PageBox> sign_in_box(QWebEngineView* view, const QUrl& url, const QString& realm,
                                     const std::optional<QString>& proxy, SignInFields& fields) {
  const QString site = dialog_site(url);
  auto box = std::make_unique<PageBox>(view);
  box->set_title(proxy ? sign_in_text(page_texts::kProxySignInTitle).replace(QStringLiteral("{proxy}"), *proxy)
                       : sign_in_text(page_texts::kSignInTitle).replace(QStringLiteral("{site}"), site));
  box->add_words(proxy ? sign_in_text(page_texts::kProxyAsks).replace(QStringLiteral("{proxy}"), *proxy).replace(QStringLiteral("{site}"), site)
                       : sign_in_text(page_texts::kSiteAsks).replace(QStringLiteral("{site}"), site));
  // A realm with nothing left to show drops the "server says" line as well.
  if (const QString words = realm_shown(realm); !words.isEmpty()) {
    // The realm is whatever the server wrote: it is quoted as its words.
    box->add_words(sign_in_text(page_texts::kServerSays));
    box->add_quoted(words);
  }
  fields.name = box->add_field(sign_in_text(page_texts::kName), QString(), false);
  fields.password = box->add_field(sign_in_text(page_texts::kPassword), QString(), true);
  box->set_buttons(sign_in_text(page_texts::kSignIn), sign_in_text(page_texts::kCancel));
  return box;
}

}  // namespace parvello::host::qt

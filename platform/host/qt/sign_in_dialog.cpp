#include "platform/host/qt/sign_in_dialog.h"

#include "platform/host/qt/page_dialog_texts.h"
#include "platform/host/qt/script_dialogs.h"

namespace parvello::host::qt {

namespace {

QString sign_in_text(const char* t) { return QString::fromUtf8(t); }

}  // namespace

std::unique_ptr<PageBox> sign_in_box(QWebEngineView* view, const QUrl& url, const QString& realm,
                                     const std::optional<QString>& proxy, SignInFields& fields) {
  const QString site = dialog_site(url);
  auto box = std::make_unique<PageBox>(view);
  box->set_title(proxy ? sign_in_text(page_texts::kProxySignInTitle).replace(QStringLiteral("{proxy}"), *proxy)
                       : sign_in_text(page_texts::kSignInTitle).replace(QStringLiteral("{site}"), site));
  box->add_words(proxy ? sign_in_text(page_texts::kProxyAsks).replace(QStringLiteral("{proxy}"), *proxy).replace(QStringLiteral("{site}"), site)
                       : sign_in_text(page_texts::kSiteAsks).replace(QStringLiteral("{site}"), site));
  if (!realm.isEmpty()) {
    // The realm is whatever the server wrote: it is quoted as its words.
    box->add_words(sign_in_text(page_texts::kServerSays));
    box->add_quoted(realm);
  }
  fields.name = box->add_field(sign_in_text(page_texts::kName), QString(), false);
  fields.password = box->add_field(sign_in_text(page_texts::kPassword), QString(), true);
  box->set_buttons(sign_in_text(page_texts::kSignIn), sign_in_text(page_texts::kCancel));
  return box;
}

}  // namespace parvello::host::qt
